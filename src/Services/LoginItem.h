#pragma once

#include <QString>

namespace sprylo {

// Opening the program at login, as the user's XDG autostart entry
// ~/.config/autostart/com.meridelkasto.sprylo.desktop.
namespace LoginItem {

inline constexpr const char* entryFileName = "com.meridelkasto.sprylo.desktop";

// Registers (true) or unregisters (false) the program programToStart()
// names for this process; never throws. A failure is logged. Answers whether
// the program opens at login after the attempt.
bool setEnabled(bool enabled);
// The same, starting `executable` (an absolute path) at login.
bool setEnabled(bool enabled, const QString& executable);

// Whether the program opens at login now: the user's entry, or else a
// system-wide one of the same name, exists and is not hidden or turned off.
bool isEnabled();

// The program the process `pid` runs, as an entry should name it: the real
// path of its executable (an installed program is /usr/bin/sprylo or
// PREFIX/bin/sprylo; one run from a build folder is that folder's). When the
// file was replaced while the process ran, as a package upgrade does, the
// path it was started from, which now holds the new program. Empty when it
// cannot be read.
QString programOf(qint64 pid);

// The program an entry should start: the installed `sprylo`, the first one
// the folders of `searchPath` (PATH, as the menu entry finds it) hold, else
// `running` (programOf() this process), as for a copy run from its build
// folder with none installed. Folders that are not absolute are passed over.
QString programToStart(const QString& running, const QString& searchPath);
QString programToStart();

// At start: the user's entry, while it is on, a regular file, and starts a
// program named sprylo alone (no arguments, as setEnabled writes it), is
// brought to name `program`; only its Exec and TryExec lines change, every
// other line and each line's end stay as they are. An entry that is off,
// hidden, only system-wide, a symbolic link, or that starts anything else
// (the user's wrapper, arguments, an environment) is left byte for byte.
// Answers whether the entry was rewritten; a failure is logged.
bool refresh(const QString& program);

// The user's entry's path.
QString entryPath();

// The Exec value that starts `executable` with no arguments, quoted and
// escaped as desktop entries require; empty for a path no entry can hold
// (relative, a line break or another control character, bytes that are
// not UTF-8).
QString execValue(const QString& executable);

} // namespace LoginItem
} // namespace sprylo
