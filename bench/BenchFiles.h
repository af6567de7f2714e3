#pragma once

#include <QByteArray>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Writing the trees the benchmarks generate: plain system calls, so that
// writing 200,000 small files takes seconds.
namespace sprylo::bench {

inline void writeFile(const QByteArray& path, const QByteArray& data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (::write(fd, data.constData(), size_t(data.size())) < 0)
        std::perror("write");
    ::close(fd);
}

} // namespace sprylo::bench
