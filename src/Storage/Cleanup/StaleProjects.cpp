/*
 * Finds node_modules folders below the home folder's project roots and keeps those whose project
 * shows no recent change. nodeModules starts a recursive search in each root, gathers the hits in
 * one list, then asks isStale about the folder holding each hit. Nothing is kept between calls, so
 * each call reads the disk again.
 */
#include "Storage/Cleanup/StaleProjects.h"

#include "Platform/FileIdentity.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cstring>

#include <sys/stat.h>

namespace sprylo::StaleProjects {

namespace {

// Whether `path` leads to something (a link to something counts).
bool exists(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0;
}

// Projects are looked for by the names on disk: a folder whose name is not
// UTF-8 is searched, and its node_modules found, as any other.
void search(const FolderListing::Entry& entry, const QByteArray& parent, int depth, QList<QByteArray>& found)
{
    if (entry.isLink || !entry.isFolder)
        return;
    // The search ends at a node_modules folder whether or not it is taken, so the copies nested
    // inside packages are not reported on their own.
    if (entry.name == "node_modules") {
        if (exists(FolderListing::join(parent, QByteArrayLiteral("package.json"))))
            found << entry.path;
        return;
    }
    if (entry.name == "Library" && depth == 0)
        return;
    // Entries directly in a root have depth 0. The name test comes first, so
    // root/a/b/c/d/e/node_modules, at depth 5, is still found, while an ordinary folder at depth 5
    // is not opened.
    if (depth + 1 > searchDepthLimit)
        return;
    for (const FolderListing::Entry& child : FolderListing::list(entry.path))
        search(child, entry.path, depth + 1, found);
}

} // namespace

QStringList existingProjectFolders(const QString& home)
{
    QStringList roots;
    QSet<FileIdentity> seen;
    for (const QString& name : projectFolders) {
        const QString path = FolderListing::join(home, name);
        // Compared by identity, not by name: where "Code" and "code" lead to one folder, only the
        // first becomes a root.
        const auto identity = FileIdentity::of(path);
        if (!identity || seen.contains(*identity))
            continue;
        seen.insert(*identity);
        roots << path;
    }
    return roots;
}

QList<QByteArray> nodeModules(const QString& home, const QDateTime& now)
{
    QList<QByteArray> found;
    for (const QString& root : existingProjectFolders(home)) {
        const QByteArray native = QFile::encodeName(QDir::cleanPath(root));
        for (const FolderListing::Entry& entry : FolderListing::list(native))
            search(entry, native, 0, found);
    }
    QList<QByteArray> result;
    QSet<QByteArray> seen;
    for (const QByteArray& path : std::as_const(found)) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        if (isStale(path.left(path.lastIndexOf('/')), now))
            result << path;
    }
    return result;
}

bool isStale(const QString& project, const QDateTime& now)
{
    return isStale(QFile::encodeName(project), now);
}

bool isStale(const QByteArray& project, const QDateTime& now)
{
    // In seconds: a clock at 1,700,000,000 gives a cutoff of 1,692,224,000. An entry exactly at
    // the cutoff is not recent.
    const double cutoff = double(now.toMSecsSinceEpoch()) / 1000.0 - stalenessWindow;
    bool seen = false;
    bool recent = false;
    FileTreeWalker::walk(
        project, [&] { return recent; },
        [&](const FileTreeWalker::Entry& entry) {
            using FileTreeWalker::Decision;
            // The project folder's own time is not counted, since adding or removing a
            // node_modules folder in it changes that time.
            if (entry.level == 0)
                return Decision::descend;
            if (entry.isDirectory && std::strcmp(entry.namePointer, "node_modules") == 0)
                return Decision::skip;
            seen = true;
            if (double(entry.modificationSeconds) > cutoff)
                recent = true;
            if (!entry.isDirectory)
                return Decision::descend;
            // The folder's own time has been counted by now; only its contents are left out.
            // Entries inside a level 5 folder are still tested, those inside a level 6 folder are
            // not.
            if (std::strcmp(entry.namePointer, ".git") == 0 || entry.level > searchDepthLimit)
                return Decision::skip;
            return Decision::descend;
        });
    // A project in which the walk met nothing to judge is not called stale.
    return seen && !recent;
}

} // namespace sprylo::StaleProjects
