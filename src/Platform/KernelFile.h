#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sprylo {

// Small readers shared by the /proc and /sys parsers: a whole small file into a
// caller's buffer (no allocation), and trimming of one field.
namespace KernelFile {

// Reads up to size bytes; returns the length, or -1 (with errno set) when
// the file is unreadable.
long readInto(const std::string& path, char* buf, size_t size);

// A file read again and again (every second): a file the kernel writes as it
// is read (/proc) stays open and is read from its start each time, which
// spares the opening, the path's lookup and the closing of every read; any
// other file (a fixture tree's) is opened anew each time, so a file replaced
// meanwhile is read as it is now. One read at a time (it is locked).
class KeptFile {
public:
    explicit KeptFile(std::string path);
    ~KeptFile();
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    const std::string& path() const { return m_path; }
    // As readInto.
    long readInto(char* buf, size_t size) const;

private:
    std::string m_path;
    mutable std::mutex m_mutex;
    mutable int m_fd = -1;
};

// Without leading and trailing spaces, tabs and line ends.
std::string_view trimmed(std::string_view s);

// One small /sys attribute (up to 4 KiB), trimmed; absent when unreadable.
// Attributes a driver cannot answer just now fail to read (EIO, ENODATA):
// they count as absent too.
std::optional<std::string> attribute(const std::string& path);
// An attribute holding one decimal integer; absent when unreadable or not a number.
std::optional<int64_t> integerAttribute(const std::string& path);

} // namespace KernelFile
} // namespace sprylo
