#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace sprylo {

// A file descriptor with one owner, closed when the owner lets it go. Closing
// keeps errno as it was, so an error path can close what it opened and still
// report why it failed.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept
        : m_fd(fd)
    {
    }
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(other.release())
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }

    // Gives the descriptor up without closing it: the caller (or an
    // fdopendir() stream) owns it from now on.
    int release() noexcept { return std::exchange(m_fd, -1); }

    // Closes the descriptor held, if any, and holds `fd` instead.
    void reset(int fd = -1) noexcept
    {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0) {
            const int error = errno;
            ::close(old);
            errno = error;
        }
    }

    // Closes now, for a file whose close may report a failed write: false
    // with errno set when it does.
    bool close() noexcept
    {
        const int old = release();
        return old < 0 || ::close(old) == 0;
    }

private:
    int m_fd = -1;
};

} // namespace sprylo
