/*
 * Turns the callback-driven tree walk into one visitor call per folder or file, and sums allocated
 * sizes with the same walk. A walk goes through a shared helper that points an Entry at its path
 * text, asks the caller's cancel test, then hands the entry to the visitor, whose answer for a
 * folder decides whether its contents follow. The size functions set no callbacks and read only
 * the root's total. Path spellings for a skip set are gathered separately, since skipping compares
 * text.
 */
#include "Storage/Walk/FileTreeWalker.h"

#include "Storage/Walk/TreeWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

namespace sprylo::FileTreeWalker {

QDateTime Entry::modificationDate() const
{
    return QDateTime::fromSecsSinceEpoch(modificationSeconds, Qt::UTC);
}

// The pointer borrows text that the next file overwrites, so a visitor that needs the path after
// its call must keep this decoded copy, not the entry's pointer.
QString Entry::path() const
{
    return pathPointer ? QFile::decodeName(pathPointer) : QString();
}

QString Entry::name() const
{
    return namePointer ? QFile::decodeName(namePointer) : QString();
}

void walk(const QString& root, const CancelTest& isCancelled, const Visitor& visit)
{
    walk(QFile::encodeName(root), isCancelled, visit);
}

void walk(const QByteArray& root, const CancelTest& isCancelled, const Visitor& visit)
{
    if (root.isEmpty())
        return;
    // The descriptor walk on this thread alone: no limit on depth or path
    // length, folders checked to be the ones listed, links never followed.
    // A folder's path is the walk's own; a file's is spelled here.
    std::string path;
    // The name is the tail of the path, so one buffer serves both: folder "/a/b" with file "c.txt"
    // gives "/a/b/c.txt", 10 bytes, and the name starts at 10 - 5 = 5. Under "/" no second slash
    // is added.
    const auto fill = [&path](Entry& entry, int level, const std::string& spelled, std::string_view name, bool whole) {
        const char* text = spelled.c_str();
        size_t length = spelled.size();
        if (!whole) {
            path = spelled;
            if (path != "/")
                path += '/';
            path += name;
            text = path.c_str();
            length = path.size();
        }
        entry.level = level;
        entry.pathPointer = text;
        entry.namePointer = text + (length - name.size());
    };
    // Asked before every entry, as callers expect; once it says so, the walk
    // visits nothing more and stops at its next check.
    bool stopped = false;
    const auto goesOn = [&] {
        if (!stopped && isCancelled && isCancelled())
            stopped = true;
        return !stopped;
    };
    TreeWalk::Options options;
    // The callbacks share `path` and `stopped` without a lock, so this must stay at one thread.
    options.threads = 1;
    // Reads only the flag, so the caller's test runs once per entry and not again at the walk's
    // own checks.
    options.isCancelled = [&stopped] { return stopped; };
    options.folder = [&](const TreeWalk::Folder& folder) {
        if (!goesOn())
            return TreeWalk::Decision {false, 0};
        Entry entry;
        entry.isDirectory = true;
        entry.allocatedBytes = folder.allocatedBytes;
        entry.modificationSeconds = folder.modifiedSeconds;
        fill(entry, folder.level, folder.path, folder.name, true);
        return TreeWalk::Decision {visit(entry) == Decision::descend, 0};
    };
    options.file = [&](const TreeWalk::File& file) {
        if (!goesOn())
            return;
        Entry entry;
        entry.allocatedBytes = file.allocatedBytes;
        entry.modificationSeconds = file.modifiedSeconds;
        fill(entry, file.level, file.folder, file.name, false);
        // A file has nothing to descend into, so the visitor's answer is dropped.
        visit(entry);
    };
    TreeWalk::run({TreeWalk::Root {QFile::decodeName(root), 0, 0, 0, root}}, options);
}

uint64_t allocatedSize(const QString& root, const QSet<QString>& skipping, const CancelTest& isCancelled)
{
    if (skipping.contains(root))
        return 0; // the root itself is passed over too
    TreeWalk::Options options;
    options.threads = 1;
    options.skipping = skipping;
    options.isCancelled = isCancelled;
    return TreeWalk::run({TreeWalk::Root {root}}, options).rootBytes.value(0);
}

uint64_t allocatedSize(const QByteArray& root)
{
    TreeWalk::Options options;
    options.threads = 1;
    TreeWalk::Root walked {QFile::decodeName(root)};
    // The raw bytes go along because decoding a name may not be reversible.
    walked.native = root;
    return TreeWalk::run({walked}, options).rootBytes.value(0);
}

namespace {

std::optional<QString> resolved(const QString& path)
{
    char buffer[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), buffer))
        return QFile::decodeName(buffer);
    return std::nullopt;
}

} // namespace

QSet<QString> pathForms(const QStringList& paths)
{
    QSet<QString> forms;
    for (const QString& path : paths) {
        forms.insert(path);
        forms.insert(QDir::cleanPath(path));
        // This fails for a path that does not exist; then only its parent is resolved. With
        // "/link" leading to "/data", a missing "/link/new" still yields "/data/new".
        if (auto real = resolved(path)) {
            forms.insert(*real);
            continue;
        }
        const QFileInfo info(path);
        if (auto parent = resolved(info.path()))
            forms.insert(*parent + QLatin1Char('/') + info.fileName());
    }
    return forms;
}

} // namespace sprylo::FileTreeWalker
