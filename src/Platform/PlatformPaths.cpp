/*
 * Resolves the user's base folders from environment variables and builds the program's other
 * places on top of them. Both the single folders and the search lists drop relative values and
 * fall back to defaults. The functions that take a home folder ask isCurrentHome() first, because
 * the environment speaks only for the current user; another home gets the default names joined to
 * it. Only ensureSpryloDataDir() changes the disk.
 */
#include "Platform/PlatformPaths.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace sprylo::PlatformPaths {

namespace {

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// XDG base directories must be absolute; a relative value is ignored.
QString xdgOr(const char* name, const QString& fallback)
{
    const QString value = env(name);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return fallback;
}

// Each part is judged by itself, and the fallback is used only when none is left: "/a:b::/c/"
// gives "/a" and "/c".
QStringList xdgListOr(const char* name, const QStringList& fallback)
{
    QStringList out;
    for (const QString& part : env(name).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(part))
            out << QDir::cleanPath(part);
    }
    return out.isEmpty() ? fallback : out;
}

// The test for a slash keeps a home of "/" from giving "//Downloads".
QString join(const QString& folder, const char* relative)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + QLatin1String(relative)
                                             : folder + QLatin1Char('/') + QLatin1String(relative);
}

} // namespace

QString home()
{
    const QString h = env("HOME");
    return h.isEmpty() ? QDir::homePath() : QDir::cleanPath(h);
}

QString dataHome()
{
    return xdgOr("XDG_DATA_HOME", home() + QStringLiteral("/.local/share"));
}
QString configHome()
{
    return xdgOr("XDG_CONFIG_HOME", home() + QStringLiteral("/.config"));
}
QString cacheHome()
{
    return xdgOr("XDG_CACHE_HOME", home() + QStringLiteral("/.cache"));
}
QString stateHome()
{
    return xdgOr("XDG_STATE_HOME", home() + QStringLiteral("/.local/state"));
}
QString runtimeDir()
{
    return xdgOr("XDG_RUNTIME_DIR", QString());
}

QStringList dataDirs()
{
    return xdgListOr("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QStringList configDirs()
{
    return xdgListOr("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
}

QString spryloDataDir()
{
    return dataHome() + QStringLiteral("/Sprylo");
}

bool ensureSpryloDataDir()
{
    const QString dir = spryloDataDir();
    // A folder that is already there is accepted with the mode it has; 0700 is applied only to one
    // created below, and not to its parents.
    if (QDir(dir).exists())
        return true;
    if (!QDir().mkpath(dir))
        return false;
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return true;
}

QString homeTrash()
{
    return dataHome() + QStringLiteral("/Trash");
}
QString flatpakAppData()
{
    return home() + QStringLiteral("/.var/app");
}
QString userApplications()
{
    return home() + QStringLiteral("/Applications");
}
QString autostartDir()
{
    return configHome() + QStringLiteral("/autostart");
}

QString perUserTempDir()
{
    const QString tmp = env("TMPDIR");
    if (tmp.isEmpty() || !QDir::isAbsolutePath(tmp))
        return {};
    // Cleaning also drops a trailing slash, with which lstat() would follow a symbolic link
    // instead of describing the link itself.
    const QString clean = QDir::cleanPath(tmp);
    struct stat st {};
    if (::lstat(QFile::encodeName(clean).constData(), &st) != 0)
        return {};
    // A symbolic link fails the folder test because lstat() does not follow it. The mask takes in
    // the set-id and sticky bits, so a mode of 01700 is refused as well as 0755.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 07777) != 0700)
        return {};
    return clean;
}

QString abbreviatingHome(const QString& path)
{
    return abbreviatingHome(path, home());
}

QString abbreviatingHome(const QString& path, const QString& home)
{
    const QString h = QDir::cleanPath(home);
    // With a home of "/" nearly every absolute path would be shortened, so such a home changes
    // nothing.
    if (h.isEmpty() || h == QLatin1String("/"))
        return path;
    if (path == h)
        return QStringLiteral("~");
    // The slash is part of the comparison so that a home of "/home/a" leaves "/home/ab" alone,
    // while "/home/a/x" becomes "~/x".
    if (path.startsWith(h + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(h.size());
    return path;
}

bool isCurrentHome(const QString& home)
{
    // The parameter hides the function of the same name, hence the qualified call. Both sides are
    // cleaned, so a trailing slash makes no difference.
    return !home.isEmpty() && QDir::cleanPath(home) == QDir::cleanPath(PlatformPaths::home());
}

QString cacheFolder(const QString& home)
{
    return isCurrentHome(home) ? cacheHome() : join(home, ".cache");
}

QString configFolder(const QString& home)
{
    return isCurrentHome(home) ? configHome() : join(home, ".config");
}

QString dataFolder(const QString& home)
{
    return isCurrentHome(home) ? dataHome() : join(home, ".local/share");
}

QString stateFolder(const QString& home)
{
    return isCurrentHome(home) ? stateHome() : join(home, ".local/state");
}

QString downloadsFolder(const QString& home)
{
    if (isCurrentHome(home)) {
        const QString xdg = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (!xdg.isEmpty())
            return xdg;
    }
    return join(home, "Downloads");
}

QStringList userFolders(const QString& home)
{
    // The names on the right serve homes other than the current user's, for which the desktop's
    // own settings are not consulted.
    static const QList<QPair<QStandardPaths::StandardLocation, const char*>> folders {
        {QStandardPaths::DesktopLocation, "Desktop"},     {QStandardPaths::DocumentsLocation, "Documents"},
        {QStandardPaths::DownloadLocation, "Downloads"},  {QStandardPaths::MusicLocation, "Music"},
        {QStandardPaths::PicturesLocation, "Pictures"},   {QStandardPaths::MoviesLocation, "Videos"},
        {QStandardPaths::TemplatesLocation, "Templates"}, {QStandardPaths::PublicShareLocation, "Public"},
    };
    const QString cleanHome = QDir::cleanPath(home);
    QStringList paths;
    for (const auto& [location, name] : folders) {
        const QString path = QDir::cleanPath(isCurrentHome(home) ? QStandardPaths::writableLocation(location) : join(home, name));
        // Two kinds may be set to the same folder; it is listed once, at the place of the first.
        if (!path.isEmpty() && path != cleanHome && !paths.contains(path))
            paths << path;
    }
    return paths;
}

} // namespace sprylo::PlatformPaths
