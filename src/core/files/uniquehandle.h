// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace fsutil {

// Owns a descriptor or a directory handle and closes it when it goes out of scope; closing a
// descriptor also releases a lease taken on it. Moved, never copied.
template <typename Handle, Handle Invalid, int (*Close)(Handle)>
class UniqueHandle
{
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : m_handle(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != Invalid; }
    // Gives the handle up without closing it.
    Handle release() { return std::exchange(m_handle, Invalid); }
    // Closes the handle held, if any, and holds `handle` instead.
    void reset(Handle handle = Invalid)
    {
        const Handle old = std::exchange(m_handle, handle);
        if (old != Invalid)
            Close(old);
    }

private:
    Handle m_handle = Invalid;
};

// A file descriptor, from open() or openat().
using Descriptor = UniqueHandle<int, -1, ::close>;
// A directory handle, from opendir() or fdopendir().
using DirHandle = UniqueHandle<DIR*, nullptr, ::closedir>;

} // namespace fsutil
