#include "Services/LoginItem.h"

#include "Core/Log.h"
#include "Platform/AtomicFile.h"
#include "Platform/DesktopEntry.h"
#include "Platform/PlatformPaths.h"
#include "Platform/ProcessTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sprylo::LoginItem {

namespace {

// What one autostart entry's [Desktop Entry] group says about starting.
struct AutostartState {
    bool exists = false;
    bool hidden = false;
    bool turnedOff = false; // X-GNOME-Autostart-enabled=false
};

AutostartState readState(const QString& path)
{
    AutostartState state;
    state.exists = QFile::exists(path);
    if (!state.exists)
        return state;
    const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
    // An entry the desktop cannot read starts nothing.
    state.hidden = !entry || entry->hidden();
    state.turnedOff = entry && entry->boolean(QStringLiteral("X-GNOME-Autostart-enabled")) == false;
    return state;
}

// The entry that decides: the user's own, else the first system-wide one.
AutostartState effectiveState()
{
    const AutostartState mine = readState(entryPath());
    if (mine.exists)
        return mine;
    for (const QString& dir : PlatformPaths::configDirs()) {
        const AutostartState system = readState(dir + QStringLiteral("/autostart/") + QLatin1String(entryFileName));
        if (system.exists)
            return system;
    }
    return {};
}

bool systemEntryExists()
{
    for (const QString& dir : PlatformPaths::configDirs()) {
        if (QFile::exists(dir + QStringLiteral("/autostart/") + QLatin1String(entryFileName)))
            return true;
    }
    return false;
}

bool writeEntry(const QByteArray& contents, QString* error)
{
    if (!QDir().mkpath(PlatformPaths::autostartDir())) {
        *error = QStringLiteral("cannot create ") + PlatformPaths::autostartDir();
        return false;
    }
    const AtomicFile::Result written = AtomicFile::write(entryPath(), contents, 0644);
    if (!written.ok())
        *error = written.description();
    return written.ok();
}

// Desktops pass over an entry whose program is gone (its package removed)
// by looking for the Exec line's program; TryExec names the program itself,
// which Exec does not where it goes through env. The value is a string:
// backslashes are written twice.
QString tryExecValue(const QString& executable)
{
    QString value = executable;
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return value;
}

QByteArray enabledEntry(const QString& executable, const QString& exec)
{
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Sprylo\n"
                             "Comment=Shows why the computer is slow and helps fix it\n"
                             "Icon=com.meridelkasto.sprylo\n")
        + "Exec=" + exec.toUtf8() + "\n" + "TryExec=" + tryExecValue(executable).toUtf8() + "\n"
        + QByteArrayLiteral("Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n");
}

// The user's copy that hides a system-wide entry of the same name.
QByteArray hidingEntry()
{
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Sprylo\n"
                             "Hidden=true\n");
}

bool update(bool enabled, const QString& executable, QString* error)
{
    if (enabled) {
        const QString exec = execValue(executable);
        if (exec.isEmpty()) {
            *error = QStringLiteral("the program’s path cannot be written in an autostart entry");
            return false;
        }
        return writeEntry(enabledEntry(executable, exec), error);
    }
    if (systemEntryExists())
        return writeEntry(hidingEntry(), error);
    if (!QFile::exists(entryPath())) {
        *error = QStringLiteral("Sprylo is not set to open at login");
        return false;
    }
    QFile file(entryPath());
    if (!file.remove()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// Ours is the entry as setEnabled writes it: Sprylo's program alone, or
// through /usr/bin/env where its path holds a percent sign. A wrapper the
// user starts Sprylo with, or an env line they wrote, is theirs.
bool startsSpryloAsWritten(const QStringList& arguments)
{
    const auto isSprylo = [](const QString& program) { return QFileInfo(program).fileName() == QLatin1String("sprylo"); };
    if (arguments.size() == 1)
        return isSprylo(arguments.first());
    return arguments.size() == 2 && arguments.first() == QLatin1String("/usr/bin/env")
        && arguments.at(1).contains(QLatin1Char('%')) && isSprylo(arguments.at(1));
}

} // namespace

QString entryPath()
{
    return PlatformPaths::autostartDir() + QLatin1Char('/') + QLatin1String(entryFileName);
}

QString execValue(const QString& executable)
{
    if (!executable.startsWith(QLatin1Char('/')))
        return {};
    QString quoted = QStringLiteral("\"");
    for (const QChar c : executable) {
        // A control character cannot stand in an entry; U+FFFD marks bytes of
        // the real path that are not UTF-8, which no entry can name.
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            return {};
        // Inside quotes these four need a backslash; "%" is doubled so it is
        // not taken for a field code.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // GLib looks for the program before it turns "%%" back into "%", so a
    // path with a percent sign is started through env, which it finds.
    if (executable.contains(QLatin1Char('%')))
        quoted.prepend(QStringLiteral("/usr/bin/env "));
    // The key's value is itself escaped: every backslash is written twice.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

QString programToStart(const QString& running, const QString& searchPath)
{
    for (const QString& folder : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!folder.startsWith(QLatin1Char('/')))
            continue;
        const QFileInfo candidate(QDir::cleanPath(folder + QStringLiteral("/sprylo")));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return running;
}

QString programToStart()
{
    return programToStart(programOf(QCoreApplication::applicationPid()), qEnvironmentVariable("PATH"));
}

bool refresh(const QString& program)
{
    const QString path = entryPath();
    // A link (into a folder of the user's own settings, say) is the user's
    // arrangement: writing would put a file of ours in its place.
    const QFileInfo file(path);
    if (file.isSymLink() || !file.isFile())
        return false;
    const AutostartState state = readState(path);
    if (!state.exists || state.hidden || state.turnedOff)
        return false;
    const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
    const std::optional<QStringList> arguments = entry ? entry->execArguments() : std::nullopt;
    // Only an entry that starts Sprylo alone is ours to point elsewhere: one
    // the user gave arguments, an environment or a program of their own
    // keeps what they wrote.
    if (!arguments || !startsSpryloAsWritten(*arguments))
        return false;
    const QString exec = execValue(program);
    if (exec.isEmpty()) {
        qCCritical(log::loginItem(), "Could not update login item: %s",
                   "the program’s path cannot be written in an autostart entry");
        return false;
    }
    const QString tryExec = tryExecValue(program);
    if (entry->value(QStringLiteral("Exec")) == exec && entry->value(QStringLiteral("TryExec")) == tryExec)
        return false;

    // The Exec and TryExec lines of the main group are replaced; every other
    // line, comments and line ends (CR LF too) stays as it was.
    QFile text(path);
    if (!text.open(QIODevice::ReadOnly)) {
        qCCritical(log::loginItem(), "Could not update login item: %s", qUtf8Printable(text.errorString()));
        return false;
    }
    QList<QByteArray> lines = text.readAll().split('\n');
    text.close();
    const auto lineEnd = [](const QByteArray& line) { return line.endsWith('\r') ? QByteArray("\r") : QByteArray(); };
    bool inMainGroup = false;
    qsizetype execLine = -1;
    bool wroteTryExec = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || line.startsWith('#') || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        if (key == "Exec") {
            lines[i] = "Exec=" + exec.toUtf8() + lineEnd(lines[i]);
            execLine = i;
        } else if (key == "TryExec") {
            lines[i] = "TryExec=" + tryExec.toUtf8() + lineEnd(lines[i]);
            wroteTryExec = true;
        }
    }
    if (execLine < 0)
        return false;
    if (!wroteTryExec)
        lines.insert(execLine + 1, "TryExec=" + tryExec.toUtf8() + lineEnd(lines[execLine]));
    QString error;
    if (!writeEntry(lines.join('\n'), &error)) {
        qCCritical(log::loginItem(), "Could not update login item: %s", qUtf8Printable(error));
        return false;
    }
    return true;
}

bool isEnabled()
{
    const AutostartState state = effectiveState();
    return state.exists && !state.hidden && !state.turnedOff;
}

QString programOf(qint64 pid)
{
    return ProcessTable().executablePath(int32_t(pid)).value_or(QString());
}

bool setEnabled(bool enabled)
{
    return setEnabled(enabled, programToStart());
}

bool setEnabled(bool enabled, const QString& executable)
{
    QString error;
    if (!update(enabled, executable, &error))
        qCCritical(log::loginItem(), "Could not update login item: %s", qUtf8Printable(error));
    return isEnabled();
}

} // namespace sprylo::LoginItem
