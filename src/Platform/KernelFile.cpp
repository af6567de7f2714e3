#include "Platform/KernelFile.h"

#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <unistd.h>

namespace sprylo::KernelFile {

long readInto(const std::string& path, char* buf, size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t total = 0;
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
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace sprylo::KernelFile
