/*
 * Reads small files by plain system calls into a caller's buffer, and turns them into trimmed text
 * or integers. attribute() and integerAttribute() open and close the file each time through the
 * free readInto(), while KeptFile may hold a descriptor between reads. Both ways loop until the
 * end of the file or a full buffer; no terminating NUL is added, and a longer file is cut off
 * without notice.
 */
#include "Platform/KernelFile.h"

#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace sprylo::KernelFile {

long readInto(const std::string& path, char* buf, size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t total = 0;
    // One read() may return fewer bytes than asked for, so only 0, the end of the file, or a full
    // buffer ends the loop.
    while (total < size) {
        const ssize_t n = ::read(fd, buf + total, size - total);
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error; // the caller may report it
            return -1;
        }
        if (n == 0)
            break;
        total += size_t(n);
    }
    ::close(fd);
    return long(total);
}

namespace {

// Reads from the start of an open file until its end or `size` bytes.
long readFromStart(int fd, char* buf, size_t size)
{
    size_t total = 0;
    while (total < size) {
        // pread() takes its own offset, so a kept descriptor never has to be rewound.
        const ssize_t n = ::pread(fd, buf + total, size - total, off_t(total));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += size_t(n);
    }
    return long(total);
}

} // namespace

KeptFile::KeptFile(std::string path)
    : m_path(std::move(path))
{
}

KeptFile::~KeptFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

long KeptFile::readInto(char* buf, size_t size) const
{
    const std::lock_guard lock(m_mutex);
    if (m_fd >= 0) {
        const long n = readFromStart(m_fd, buf, size);
        if (n >= 0)
            return n;
        ::close(m_fd); // read afresh below, and say why if that fails too
        m_fd = -1;
    }
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const long n = readFromStart(fd, buf, size);
    // fstatfs() and close() may overwrite errno, which must still tell why the read failed.
    const int error = errno;
    struct statfs fs {};
    // A descriptor whose read failed is not kept either, so the next call opens the path again.
    if (n >= 0 && ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC)
        m_fd = fd;
    else
        ::close(fd);
    errno = error;
    return n;
}

std::string_view trimmed(std::string_view s)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<std::string> attribute(const std::string& path)
{
    char buf[4096];
    const long n = readInto(path, buf, sizeof buf);
    if (n < 0)
        return std::nullopt;
    return std::string(trimmed(std::string_view(buf, size_t(n))));
}

std::optional<int64_t> integerAttribute(const std::string& path)
{
    char buf[64];
    const long n = readInto(path, buf, sizeof buf);
    if (n <= 0)
        return std::nullopt;
    const std::string_view text = trimmed(std::string_view(buf, size_t(n)));
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars() stops at the first character it cannot use, so "12 kB" is refused because the
    // end was not reached; a number too large for int64_t sets the error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace sprylo::KernelFile
