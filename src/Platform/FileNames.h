#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace sprylo {

// Names on disk are bytes; the program's paths are text. A name that is not
// valid UTF-8 turns into text with U+FFFD in place of its bad bytes, and that
// text names nothing on disk, though the item is still there.
namespace FileNames {

// Whether `path` reaches nothing only because one of its names is not valid
// UTF-8: some folder on the way holds an entry whose bytes are not UTF-8 and
// read as that name.
bool isUnspellable(const QString& path);

// Which name of such a path is the one misread: the item's own, or a
// folder's on the way to it.
enum class Misread { none, itemName, folderName };
Misread misread(const QString& path);

// A file URL that keeps a path's bytes as they are: a name that is not
// UTF-8 stays percent-encoded byte by byte, so it never reads as another
// name that holds a real U+FFFD. For UTF-8 paths it equals QUrl::fromLocalFile.
QUrl url(const QByteArray& nativePath);
// The bytes of a file URL's path, as url() made them (or UTF-8 for any other).
QByteArray nativePath(const QUrl& url);

// A name (or a path) as it is shown to a person: a character that would
// hide part of it or turn it round is shown instead of obeyed, so "a⏎new"
// never reads as "new" and a right-to-left override never makes "exe.txt"
// of "txt.exe". A line feed shows as ⏎; every other control character
// (C0, DEL, C1), a line or paragraph separator and each mark that sets the
// direction of text (U+061C, U+200E, U+200F, U+202A–U+202E, U+2066–U+2069)
// shows as its code point, "⟨U+202E⟩". Everything else stays as it is, any
// script, and so does U+FFFD where the name's bytes were not UTF-8. The
// name on disk, which the program acts on, is never this.
QString visible(const QString& name);

} // namespace FileNames
} // namespace sprylo
