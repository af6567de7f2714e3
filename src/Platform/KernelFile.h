#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sprylo {

// Small readers shared by the /proc and /sys parsers: a whole small file into a
// caller's buffer (no allocation), and trimming of one field.
namespace KernelFile {

// Reads up to size bytes; returns the length, or -1 when the file is unreadable.
long readInto(const std::string& path, char* buf, size_t size);

// Without leading and trailing spaces, tabs and line ends.
std::string_view trimmed(std::string_view s);

} // namespace KernelFile
} // namespace sprylo
