/*
 * Gives an entry of the home folder a title and, where they apply, a short path and a colour
 * group. A fixed table, looked up by the lower-cased name, decides first; a name it lacks falls to
 * rules on the leading dot and on whether the entry is a folder. The overload that takes a URL
 * tests for the home Trash before it hands over to the one that goes by name, since the Trash is
 * told by where it lies.
 */
#include "Storage/Explorer/HomeFolderLabels.h"

#include "Platform/PlatformPaths.h"

#include <QDir>

#include <QHash>
#include <QPair>

namespace sprylo::HomeFolderLabels {

namespace {

// Built on the first call and shared by reference afterwards. Keys must be lower case: label()
// lowers the name before the lookup, so a key with a capital would never match.
const QHash<QString, QPair<QString, Kind>>& known()
{
    // Lower-cased names. ".config" and ".var" are where Linux applications
    // keep what a Library folder would hold.
    static const QHash<QString, QPair<QString, Kind>> rows {
        {QStringLiteral("library"), {QStringLiteral("App data and settings"), Kind::appData}},
        {QStringLiteral(".config"), {QStringLiteral("App data and settings"), Kind::appData}},
        {QStringLiteral(".var"), {QStringLiteral("App data"), Kind::appData}},
        {QStringLiteral(".npm"), {QStringLiteral("npm cache"), Kind::developer}},
        {QStringLiteral(".nvm"), {QStringLiteral("Node.js versions"), Kind::developer}},
        {QStringLiteral(".cache"), {QStringLiteral("Application caches"), Kind::caches}},
        {QStringLiteral(".local"), {QStringLiteral("Tool data"), Kind::developer}},
        {QStringLiteral(".vscode"), {QStringLiteral("VS Code"), Kind::developer}},
        {QStringLiteral(".cursor"), {QStringLiteral("Cursor"), Kind::developer}},
        {QStringLiteral(".claude"), {QStringLiteral("Claude Code"), Kind::appData}},
        {QStringLiteral(".gemini"), {QStringLiteral("Gemini"), Kind::appData}},
        {QStringLiteral(".expo"), {QStringLiteral("Expo"), Kind::developer}},
        {QStringLiteral(".cargo"), {QStringLiteral("Rust packages"), Kind::developer}},
        {QStringLiteral(".rustup"), {QStringLiteral("Rust toolchains"), Kind::developer}},
        {QStringLiteral(".gradle"), {QStringLiteral("Gradle cache"), Kind::developer}},
        {QStringLiteral(".m2"), {QStringLiteral("Maven packages"), Kind::developer}},
        {QStringLiteral(".cocoapods"), {QStringLiteral("CocoaPods"), Kind::developer}},
        {QStringLiteral(".docker"), {QStringLiteral("Docker"), Kind::developer}},
        {QStringLiteral(".trash"), {QStringLiteral("Trash"), Kind::caches}},
    };
    return rows;
}

} // namespace

Label label(const QString& name, bool isFolder)
{
    const QString lower = name.toLower();
    const auto row = known().constFind(lower);
    // A row applies to files and folders alike, and the path keeps the entry's own spelling:
    // "Library" gives "App data and settings" with "~/Library".
    if (row != known().constEnd())
        return {row->first, QStringLiteral("~/") + name, row->second};
    if (name.startsWith(QLatin1Char('.'))) {
        if (isFolder)
            return {QStringLiteral("Hidden app data"), QStringLiteral("~/") + name, Kind::appData};
        // A hidden file outside the table, say ".profile", keeps its name as the title and has no
        // path or kind.
        return {name, std::nullopt, std::nullopt};
    }
    if (isFolder)
        return {name, std::nullopt, lower == QLatin1String("developer") ? Kind::developer : Kind::yourFiles};
    return {name, std::nullopt, std::nullopt};
}

Label label(const QUrl& url, const QString& name, bool isFolder)
{
    const QString trash = QDir::cleanPath(PlatformPaths::homeTrash());
    // Both sides are cleaned, so a trailing slash on either does not spoil the match.
    if (isFolder && url.isLocalFile() && QDir::cleanPath(url.toLocalFile()) == trash)
        return {QStringLiteral("Trash"), PlatformPaths::abbreviatingHome(trash, PlatformPaths::home()), Kind::caches};
    return label(name, isFolder);
}

} // namespace sprylo::HomeFolderLabels
