#include "Platform/KernelFile.h"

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
            ::close(fd);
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

} // namespace sprylo::KernelFile
