// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <cerrno>
#include <optional>
#include <utility>

namespace fsutil {

// Why a file operation failed: the errno of the call that failed. Never 0: a failure without an
// errno (none should reach here) counts as EIO.
struct Failure
{
    int error;
};

// The errno that the system call which just failed left, as a Failure. Read it right after the
// call, before anything else may change errno.
inline Failure lastFailure()
{
    return Failure{errno};
}

// What a file operation gives: its value, or the errno of the call that failed instead. The one
// shape of an answer of the file-system helpers: no int* out-parameters, and errno is never read
// after the call that set it has returned. In the spirit of std::expected<T, int> (C++23), kept
// small:
//
//     const fsutil::Result<Descriptor> dir = fsutil::openDestinationFolder(path);
//     if (!dir)
//         return dir.error();
//     use(dir->get());
template <typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_error(failure.error != 0 ? failure.error : EIO) {}

    bool ok() const { return m_error == 0; }
    explicit operator bool() const { return ok(); }
    // The errno of the failure; 0 when there is a value.
    int error() const { return m_error; }
    // The failure, to hand on as the answer of another operation; only when !ok().
    Failure failure() const { return Failure{m_error}; }

    // The value; only when ok().
    T& value() &
    {
        Q_ASSERT(ok());
        return *m_value;
    }
    const T& value() const&
    {
        Q_ASSERT(ok());
        return *m_value;
    }
    T&& value() &&
    {
        Q_ASSERT(ok());
        return std::move(*m_value);
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::optional<T> m_value;
    int m_error = 0;
};

// An operation that gives nothing but whether it worked.
template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_error(failure.error != 0 ? failure.error : EIO) {}

    bool ok() const { return m_error == 0; }
    explicit operator bool() const { return ok(); }
    int error() const { return m_error; }
    Failure failure() const { return Failure{m_error}; }

private:
    int m_error = 0;
};

// A system call's "0 or -1 with errno" as a Result.
inline Result<void> checked(int returned)
{
    if (returned == 0)
        return {};
    return lastFailure();
}

} // namespace fsutil
