/*
 * Turns an item's path into a short phrase for the folder that holds it. The folder is cut from
 * the path as text, then tested against the temporary places, the home folder and the system
 * places; the first match decides the phrase, and a folder that matches none is returned as its
 * path. The one-argument overload supplies the current user's folders and makes the result
 * displayable.
 */
#include "UI/Components/Widgets/FriendlyFolder.h"

#include "Core/PathContainment.h"
#include "Platform/FileNames.h"
#include "Platform/PlatformPaths.h"

#include <QDir>
#include <QStringList>

namespace sprylo {

namespace {

QString withoutTrailingSlash(QString path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString standardized(const QString& path)
{
    // cleanPath works on the text alone: it drops doubled and trailing slashes and resolves "..",
    // but follows no symbolic link. That is why the root lists hold both /tmp and /private/tmp.
    return QDir::cleanPath(path);
}

const QStringList& fixedTemporaryRoots()
{
    // macOS's per-user and shared temporary places, and Linux's /var/tmp.
    static const QStringList roots {QStringLiteral("/private/var/folders"), QStringLiteral("/var/folders"),
                                    QStringLiteral("/private/tmp"), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    return roots;
}

// These roots contain some of the temporary ones (/var holds /var/tmp), so they may only be tested
// after those.
const QStringList& systemRoots()
{
    static const QStringList roots {QStringLiteral("/System"), QStringLiteral("/Library"), QStringLiteral("/private"),
                                    QStringLiteral("/usr"), QStringLiteral("/bin"), QStringLiteral("/sbin"),
                                    QStringLiteral("/opt"), QStringLiteral("/var"),
                                    // the Linux system places
                                    QStringLiteral("/etc"), QStringLiteral("/lib"), QStringLiteral("/lib32"),
                                    QStringLiteral("/lib64"), QStringLiteral("/libx32"), QStringLiteral("/boot"),
                                    QStringLiteral("/run"), QStringLiteral("/sys"), QStringLiteral("/proc")};
    return roots;
}

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString friendlyFolder(const QString& itemPath, const QString& home, const QString& temporaryDirectory)
{
    QString item = withoutTrailingSlash(standardized(itemPath));
    const int slash = item.lastIndexOf(QLatin1Char('/'));
    // "/tmp/x/a.txt" gives "/tmp/x". An item directly under the root, such as "/a.txt", has its
    // slash at 0 and gives "/", as does a path with no slash.
    QString folder = standardized(slash <= 0 ? QStringLiteral("/") : item.left(slash));

    QStringList temporaryRoots {standardized(temporaryDirectory)};
    temporaryRoots += fixedTemporaryRoots();
    for (const QString& root : std::as_const(temporaryRoots)) {
        // An empty temporary directory stays empty after cleaning and is skipped.
        if (root.isEmpty() || !PathContainment::isInsideOrSame(folder, root))
            continue;
        // The folder is compared with every root, not just the one that matched: with /private as
        // the temporary directory, /private/tmp matches that first but is itself a temporary root,
        // so its name is left out.
        for (const QString& r : std::as_const(temporaryRoots)) {
            if (!r.isEmpty() && folder == withoutTrailingSlash(r))
                return QStringLiteral("a temporary folder");
        }
        return lastComponent(folder) + QStringLiteral(", a temporary folder");
    }

    const QString h = standardized(home);
    if (!h.isEmpty()) {
        if (folder == h)
            return QStringLiteral("your home folder");
        // With home /home/user, the folder /home/user/Documents becomes "~/Documents". Testing
        // home before the system roots keeps a home under /var/home from being called a system
        // folder.
        if (PathContainment::isInsideOrSame(folder, h))
            return QStringLiteral("~") + folder.mid(h.size());
    }

    for (const QString& root : systemRoots()) {
        if (PathContainment::isInsideOrSame(folder, root))
            return QStringLiteral("a system folder");
    }
    return folder;
}

QString friendlyFolder(const QString& itemPath)
{
    // Only the finished phrase goes through visible(); the comparisons need the path as it is.
    return FileNames::visible(friendlyFolder(itemPath, PlatformPaths::home(), QDir::tempPath()));
}

} // namespace sprylo
