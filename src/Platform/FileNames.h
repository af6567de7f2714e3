#pragma once

#include <QString>

namespace sprylo {

// Names on disk are bytes; the program's paths are text. A name that is not
// valid UTF-8 turns into text with U+FFFD in place of its bad bytes, and that
// text names nothing on disk, though the item is still there.
namespace FileNames {

// Whether `path` reaches nothing only because one of its names is not valid
// UTF-8: some folder on the way holds an entry whose bytes are not UTF-8 and
// read as that name.
bool isUnspellable(const QString& path);

} // namespace FileNames
} // namespace sprylo
