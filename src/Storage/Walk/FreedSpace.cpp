#include "Storage/Walk/FreedSpace.h"

#include <QHash>
#include <QPair>

#include <mutex>

namespace sprylo::FreedSpace {

Result measure(const QList<TreeWalk::Root>& roots, TreeWalk::Options options)
{
    // The walk counts a file of several names in a root's total only where
    // it met every name below that root; the others are gathered here (few
    // files have several names, so the lock is seldom taken).
    std::mutex lock;
    QHash<QPair<int, FileIdentity>, SharedFile> met;
    options.file = [&lock, &met, given = options.file](const TreeWalk::File& file) {
        if (file.links > 1) {
            const std::lock_guard<std::mutex> guard(lock);
            SharedFile& names = met[qMakePair(file.root, file.identity)];
            names.identity = file.identity;
            names.links = file.links;
            names.bytes = file.allocatedBytes;
            ++names.names;
        }
        if (given)
            given(file);
    };
    const TreeWalk::Result walked = TreeWalk::run(roots, options);
    Result result;
    result.unmeasuredFolders = walked.unmeasuredFolders;
    result.cancelled = walked.cancelled;
    result.roots.resize(roots.size());
    for (qsizetype i = 0; i < roots.size(); ++i)
        result.roots[i] = {walked.rootBytes.value(i), walked.rootFiles.value(i), walked.rootFolderBytes.value(i), {}};
    for (auto it = met.cbegin(); it != met.cend(); ++it) {
        if (it->names < it->links)
            result.roots[it.key().first].shared.append(*it);
    }
    return result;
}

Measured ofFile(const FileIdentity& identity, uint64_t allocatedBytes, uint64_t links)
{
    if (links <= 1)
        return {allocatedBytes, 1, 0, {}};
    return {0, 0, 0, {SharedFile {identity, links, 1, allocatedBytes}}};
}

} // namespace sprylo::FreedSpace
