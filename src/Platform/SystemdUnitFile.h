#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// One systemd unit file: sections of assignments, read the way systemd reads
// them (comments with "#" or ";", a trailing backslash continues the line,
// a repeated key adds to the list and an empty assignment clears it), with
// its drop-ins ("name.service.d/*.conf") merged when asked for.
class SystemdUnitFile {
public:
    // The largest unit file read; anything bigger is not a unit we understand.
    static constexpr qint64 maxFileBytes = 1024 * 1024;

    // Absent when the text holds a NUL byte, an assignment before any
    // section, or no section at all. Lines that are neither a comment, a
    // section nor "key=value" are passed over, as systemd does.
    static std::optional<SystemdUnitFile> parse(const QByteArray& text);
    // A regular file (links followed) of at most maxFileBytes; absent
    // otherwise. A FIFO or device is never opened.
    static std::optional<SystemdUnitFile> load(const QString& path);
    // The unit file with its drop-ins merged over it, as systemd does: every
    // "<unit name>.d/*.conf" of the given folders (highest precedence first;
    // a file name found in several folders is read from the first), in the
    // order of their file names. A drop-in that cannot be read is passed over.
    static std::optional<SystemdUnitFile> loadWithDropIns(const QString& path, const QStringList& dropInFolders);
    // The drop-in files that loadWithDropIns reads, in the order it reads them.
    static QStringList dropInFiles(const QString& unitName, const QStringList& dropInFolders);

    QStringList sections() const { return m_order; }
    // Every value a key holds now, in order; empty when unset.
    QStringList values(const QString& section, const QString& key) const;
    // The last value of a key.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // The program of the first ExecStart= line of [Service]: its first word,
    // with systemd's prefixes ("@", "-", ":", "+", "!", "!!") and quoting
    // removed. Absent without one.
    std::optional<QString> execStartProgram() const;

    // The words of a command line: whitespace-separated, with double and
    // single quotes and backslash escapes undone. Absent on an unclosed quote.
    static std::optional<QStringList> splitCommandLine(const QString& line);

private:
    // Reads assignments over what the unit holds; false (and the unit half
    // changed) when the text is no unit text.
    static bool readInto(SystemdUnitFile& unit, const QByteArray& text);
    static std::optional<QByteArray> readRegularFile(const QString& path);

    QHash<QString, QHash<QString, QStringList>> m_sections;
    QStringList m_order;
};

} // namespace sprylo
