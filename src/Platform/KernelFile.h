#pragma once

#include <cstddef>
#include <cstdint>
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
