/*
 * Works out how much space the browser's leftover update copies would really give back, and
 * corrects a folder's total accordingly. Copies are grouped by the version in their bundle, each
 * group is worth its largest member, and that worth is spread over the members so that plain
 * addition gives the right sum. allocatedSizeCountingCopiesOnce leaves the copies folder out of
 * the normal walk and adds these worths instead. Versions and sizes are read afresh on each call;
 * no state is kept.
 */
#include "Storage/Walk/ChromeUpdateCopies.h"

#include "Core/PathContainment.h"
#include "Platform/PlatformPaths.h"
#include "Platform/ToolRunner.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/FolderListing.h"
#include "Storage/Walk/PropertyList.h"

#include <QRegularExpression>

namespace sprylo::ChromeUpdateCopies {

QString folder()
{
    const QString temporary = PlatformPaths::perUserTempDir();
    if (temporary.isEmpty())
        return {};
    return FolderListing::join(temporary, QString::fromLatin1(relativeFolder));
}

// An absent plist, an absent key and a value that is not a string all give nothing, which later
// puts the copy in a group of its own.
std::optional<QString> shortVersionOfBundle(const QString& bundle)
{
    const auto info = PropertyList::readDictionary(FolderListing::join(bundle, QStringLiteral("Contents/Info.plist")));
    if (!info)
        return std::nullopt;
    const QVariant version = info->value(QStringLiteral("CFBundleShortVersionString"));
    if (version.typeId() != QMetaType::QString)
        return std::nullopt;
    return version.toString();
}

// Tries each entry of the copy as a bundle, whatever its name, hidden ones included, and takes the
// first that yields a version.
std::optional<QString> versionOfCopy(const QString& copy)
{
    for (const QString& entry : FolderListing::paths(copy, FolderListing::Hidden::included)) {
        if (auto version = shortVersionOfBundle(entry))
            return version;
    }
    return std::nullopt;
}

std::optional<QString> installedVersion()
{
    // "131.0.6778.85-1" → "131.0.6778.85"
    const auto output = ToolRunner::system().run(
        QStringLiteral("/usr/bin/dpkg-query"),
        {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("--"), QStringLiteral("google-chrome-stable")},
        10.0);
    if (!output)
        return std::nullopt;
    QString version = QString::fromUtf8(*output).trimmed();
    // Cuts only from the last hyphen, since a Debian upstream version may itself contain hyphens
    // and the package revision follows the last one.
    version.remove(QRegularExpression(QStringLiteral("-[^-]*$")));
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

// Does the reading from disk and the package query, then leaves the arithmetic to the overload
// below, which works on its arguments alone.
QHash<QString, uint64_t> reclaimableBytes(const QStringList& copies)
{
    QList<Copy> measured;
    for (const QString& url : copies)
        measured << Copy {url, versionOfCopy(url), FileTreeWalker::allocatedSize(url)};
    return reclaimableBytes(measured, installedVersion());
}

// The result is keyed by url, so the urls must be distinct: a repeated one would overwrite its
// earlier share and break the group's sum.
QHash<QString, uint64_t> reclaimableBytes(const QList<Copy>& copies, const std::optional<QString>& installed)
{
    // Groups keyed by version; a copy without a version is a group of its own.
    QList<QString> order;
    QHash<QString, QList<int>> groups;
    for (int i = 0; i < copies.size(); ++i) {
        const Copy& copy = copies[i];
        // The prefixes keep a version from ever equaling a path, so a copy without a version
        // cannot slip into a version's group.
        const QString key = copy.version ? QStringLiteral("v:") + *copy.version : QStringLiteral("p:") + copy.url;
        if (!groups.contains(key))
            order << key;
        groups[key] << i;
    }
    QHash<QString, uint64_t> worth;
    for (const QString& key : order) {
        const QList<int>& members = groups[key];
        const std::optional<QString>& version = copies[members.first()].version;
        // When the installed version is unknown, no group is set to zero and each keeps its full
        // worth.
        if (version && installed && *version == *installed) {
            for (int i : members)
                worth.insert(copies[i].url, 0);
            continue;
        }
        uint64_t largest = 0;
        for (int i : members)
            largest = std::max(largest, copies[i].bytes);
        // A key enters the order together with its first member, so the division is never by zero.
        // The first member takes the remainder to keep the sum exact: sizes 100, 100 and 90 give
        // 34, 33 and 33, together 100.
        const uint64_t share = largest / uint64_t(members.size());
        const uint64_t remainder = largest % uint64_t(members.size());
        for (int n = 0; n < members.size(); ++n)
            worth.insert(copies[members[n]].url, share + (n == 0 ? remainder : 0));
    }
    return worth;
}

uint64_t allocatedSizeCountingCopiesOnce(const QString& path)
{
    const QString copies = folder();
    if (copies.isEmpty())
        return FileTreeWalker::allocatedSize(path);
    const QSet<QString> copyForms = FileTreeWalker::pathForms({copies});
    const QSet<QString> pathFormsOfUrl = FileTreeWalker::pathForms({path});
    // The walk builds its paths from `path` as written, so the copies folder is
    // also skipped in that spelling (the root may be a link or hold "..").
    QSet<QString> skip = copyForms;
    bool within = false;
    for (const QString& copyForm : copyForms) {
        for (const QString& form : pathFormsOfUrl) {
            if (PathContainment::isInsideOrSame(copyForm, form)) {
                within = true;
                // Carries the part below the matching form over to the caller's spelling: with
                // path "/t", form "/private/t" and copies folder "/private/t/X/c", the spelling
                // added is "/t/X/c". When path is the copies folder itself, the remainder is empty
                // and path is added.
                skip.insert(path + copyForm.mid(form.size()));
            }
        }
    }
    if (!within)
        return FileTreeWalker::allocatedSize(path);
    // The skip set must cover every spelling the walk may meet; a folder walked anyway would be
    // counted here and again in the loop below.
    uint64_t total = FileTreeWalker::allocatedSize(path, skip);
    const QHash<QString, uint64_t> worth = reclaimableBytes(FolderListing::paths(copies, FolderListing::Hidden::included));
    for (uint64_t bytes : worth)
        total += bytes;
    return total;
}

} // namespace sprylo::ChromeUpdateCopies
