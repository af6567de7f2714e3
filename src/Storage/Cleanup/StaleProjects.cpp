#include "Storage/Cleanup/StaleProjects.h"

#include "Platform/FileIdentity.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/FolderListing.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstring>

namespace sprylo::StaleProjects {

namespace {

const QString nodeModulesName = QStringLiteral("node_modules");

void search(const QFileInfo& entry, const QString& parent, int depth, QStringList& found)
{
    if (entry.isSymLink() || !entry.isDir())
        return;
    const QString name = entry.fileName();
    if (name == nodeModulesName) {
        if (QFileInfo::exists(FolderListing::join(parent, QStringLiteral("package.json"))))
            found << entry.filePath();
        return;
    }
    if (name == QLatin1String("Library") && depth == 0)
        return;
    if (depth + 1 > searchDepthLimit)
        return;
    for (const QFileInfo& child : FolderListing::entries(entry.filePath()))
        search(child, entry.filePath(), depth + 1, found);
}

} // namespace

QStringList existingProjectFolders(const QString& home)
{
    QStringList roots;
    QSet<FileIdentity> seen;
    for (const QString& name : projectFolders) {
        const QString path = FolderListing::join(home, name);
        const auto identity = FileIdentity::of(path);
        if (!identity || seen.contains(*identity))
            continue;
        seen.insert(*identity);
        roots << path;
    }
    return roots;
}

QStringList nodeModules(const QString& home, const QDateTime& now)
{
    QStringList found;
    for (const QString& root : existingProjectFolders(home)) {
        for (const QFileInfo& entry : FolderListing::entries(root))
            search(entry, root, 0, found);
    }
    QStringList result;
    QSet<QString> standardized;
    for (const QString& path : found) {
        const QString clean = QDir::cleanPath(path);
        if (standardized.contains(clean))
            continue;
        standardized.insert(clean);
        if (isStale(QFileInfo(path).path(), now))
            result << path;
    }
    return result;
}

bool isStale(const QString& project, const QDateTime& now)
{
    const double cutoff = double(now.toMSecsSinceEpoch()) / 1000.0 - stalenessWindow;
    bool seen = false;
    bool recent = false;
    FileTreeWalker::walk(
        project, [&] { return recent; },
        [&](const FileTreeWalker::Entry& entry) {
            using FileTreeWalker::Decision;
            if (entry.level == 0)
                return Decision::descend;
            if (entry.isDirectory && std::strcmp(entry.namePointer, "node_modules") == 0)
                return Decision::skip;
            seen = true;
            if (double(entry.modificationSeconds) > cutoff)
                recent = true;
            if (!entry.isDirectory)
                return Decision::descend;
            if (std::strcmp(entry.namePointer, ".git") == 0 || entry.level > searchDepthLimit)
                return Decision::skip;
            return Decision::descend;
        });
    return seen && !recent;
}

} // namespace sprylo::StaleProjects
