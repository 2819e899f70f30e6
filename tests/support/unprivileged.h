// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <sys/types.h>

// Runs the file-system calls of the calling thread with the rights of an unprivileged user while
// it lives, so that permission cases are tested as they happen to an operator, also when the
// tests run as root (as CI does).
//
// As root, the thread's file-system user and group become "nobody" (65534) and its effective
// capabilities are dropped: the kernel then checks every open, listing, unlink, rmdir, mkdir and
// lease of this thread against the file modes as for that user (no CAP_DAC_OVERRIDE, no
// CAP_LEASE). Other threads keep their rights, and everything is restored when the guard goes.
// For any other user nothing changes: that user is already bound by the modes.
//
// Files that the thread must reach as "nobody" need permissions for others (see
// TempFolder::openToOthers()). The thread keeps the process's supplementary groups, so a
// condition is made with modes that give the group no more than others.
class Unprivileged
{
public:
    Unprivileged();
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // True when the guard changed the thread's rights (the tests run as root).
    bool dropped() const { return m_dropped; }

    // Gives `nativePath` to the unprivileged user, as an operator's own recordings are theirs
    // (as root; for any other user the files are already the user's own). False on failure.
    static bool giveToUser(const char* nativePath);

    static constexpr uid_t kNobody = 65534;

private:
    bool m_dropped = false;
    unsigned m_effective[2] = {0, 0};
};

// Runs `body` in a forked child process and returns the child's exit code (`body`'s result, which
// must lie in 0..254), or -1 when the child did not exit normally.
int runInChild(const std::function<int()>& body);

// The same in a child that first becomes the unprivileged user "nobody" for good (supplementary
// groups, group and user ids), so that everything it does, on any thread, is checked as for an
// operator. kCannotBecomeNobody when the child could not (the tests do not run as root, and so
// cannot take another user's ids; run them as root, as CI does).
int runAsNobody(const std::function<int()>& body);
inline constexpr int kCannotBecomeNobody = 255;
