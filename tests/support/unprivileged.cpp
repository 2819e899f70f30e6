// SPDX-License-Identifier: GPL-3.0-or-later
#include "unprivileged.h"

#include <stdexcept>

#include <grp.h>
#include <sys/wait.h>

#include <linux/capability.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// capget/capset on the calling thread only (glibc has no wrapper; libcap's would do the same).
bool threadCaps(__user_cap_data_struct (&data)[2], bool set)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

Unprivileged::Unprivileged()
{
    if (::geteuid() != 0)
        return;
    __user_cap_data_struct caps[2]{};
    if (!threadCaps(caps, false))
        throw std::runtime_error("cannot read the thread's capabilities");
    m_effective[0] = caps[0].effective;
    m_effective[1] = caps[1].effective;
    ::setfsgid(kNobody);
    ::setfsuid(kNobody); // clears the file-system capabilities of the effective set
    caps[0].effective = 0;
    caps[1].effective = 0;
    if (!threadCaps(caps, true) || ::setfsuid(static_cast<uid_t>(-1)) != kNobody) {
        ::setfsuid(0);
        ::setfsgid(0);
        throw std::runtime_error("cannot give up root's rights for the test");
    }
    m_dropped = true;
}

Unprivileged::~Unprivileged()
{
    if (!m_dropped)
        return;
    __user_cap_data_struct caps[2]{};
    threadCaps(caps, false);
    caps[0].effective = m_effective[0];
    caps[1].effective = m_effective[1];
    // The effective set comes back from the permitted set, which never changed; the file-system
    // ids come back to root's.
    threadCaps(caps, true);
    ::setfsuid(0);
    ::setfsgid(0);
}

bool Unprivileged::giveToUser(const char* nativePath)
{
    return ::geteuid() != 0 || ::lchown(nativePath, kNobody, kNobody) == 0;
}

namespace {

int runForked(const std::function<int()>& body, bool asNobody)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const gid_t groups[1] = {Unprivileged::kNobody};
        if (asNobody && (::setgroups(1, groups) != 0 || ::setgid(Unprivileged::kNobody) != 0 ||
                         ::setuid(Unprivileged::kNobody) != 0))
            ::_exit(kCannotBecomeNobody);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

int runInChild(const std::function<int()>& body)
{
    return runForked(body, false);
}

int runAsNobody(const std::function<int()>& body)
{
    return runForked(body, true);
}
