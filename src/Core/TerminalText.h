#pragma once

#include <QString>

namespace sprylo {

// Text for a terminal. Names that come from outside the program (unit
// labels, desktop-entry names, file names) may hold line breaks, escape and
// other control characters or bidirectional overrides; printed as they are
// they could break a report's layout, reorder what follows or send the
// terminal a command. Such characters are shown as U+FFFD instead, and
// columns are counted the way a terminal draws them: one grapheme cluster
// (a character with its combining marks, an emoji sequence, a flag) takes
// one column, or two when it is East Asian wide or an emoji drawn as a picture.
namespace TerminalText {

// The text on one line: every control character (line breaks included),
// line and paragraph separator, bidirectional embedding, override, isolate
// or mark and lone surrogate becomes U+FFFD; a tab becomes a space.
QString harmless(const QString& text);
// The same, but line feeds stay (each line is made harmless on its own).
QString harmlessLines(const QString& text);

// How many terminal columns the text takes on one line.
int columns(const QString& text);

// The text made harmless and fitted to exactly `width` columns: cut after
// the last whole grapheme cluster that fits, then padded with spaces. A wide
// cluster that would straddle the edge is left out, never split.
QString fit(const QString& text, int width);

} // namespace TerminalText
} // namespace sprylo
