#include "Storage/DuplicateFinder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sprylo::DuplicateFinder {

namespace {

QDateTime dateOf(const LargeFile& file)
{
    return file.lastOpenedDate ? *file.lastOpenedDate : file.modificationDate;
}

// Splits `members` by `key`; a member without a key matches nothing. Groups
// keep the order in which their first member came.
template <typename Key>
QList<QList<int>> groupBy(const QList<int>& members, const std::function<std::optional<Key>(int)>& key)
{
    QList<Key> order;
    QHash<Key, QList<int>> groups;
    for (int member : members) {
        const std::optional<Key> k = key(member);
        if (!k)
            continue;
        if (!groups.contains(*k))
            order << *k;
        groups[*k] << member;
    }
    QList<QList<int>> result;
    for (const Key& k : order)
        result << groups.value(k);
    return result;
}

QString hex(QCryptographicHash& digest)
{
    return QString::fromLatin1(digest.result().toHex());
}

// The bytes of extents that no other file shares, through FIEMAP.
std::optional<uint64_t> unsharedExtentBytes(int fd)
{
    constexpr unsigned batch = 256;
    std::vector<char> buffer(sizeof(fiemap) + batch * sizeof(fiemap_extent));
    uint64_t start = 0;
    uint64_t unshared = 0;
    while (true) {
        std::fill(buffer.begin(), buffer.end(), 0);
        auto* map = reinterpret_cast<fiemap*>(buffer.data());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = batch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
            return std::nullopt;
        if (map->fm_mapped_extents == 0)
            return unshared;
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if (!(extent.fe_flags & FIEMAP_EXTENT_SHARED))
                unshared += extent.fe_length;
            start = extent.fe_logical + extent.fe_length;
            last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
        }
        if (last)
            return unshared;
    }
}

} // namespace

QList<DuplicateGroup> find(const QList<LargeFile>& files, const Measurements& measure)
{
    const auto pathOf = [&files](int i) { return files[i].url.toLocalFile(); };

    // Hard links to one file are one file: later names of an inode already seen drop out.
    QList<int> distinct;
    QSet<FileIdentity> seen;
    for (int i = 0; i < files.size(); ++i) {
        if (const auto identity = measure.identity ? measure.identity(pathOf(i)) : std::nullopt) {
            if (seen.contains(*identity))
                continue;
            seen.insert(*identity);
        }
        distinct << i;
    }

    const auto bySize = groupBy<uint64_t>(distinct, [&](int i) -> std::optional<uint64_t> {
        return measure.logicalSize(pathOf(i)).value_or(0);
    });
    QList<DuplicateGroup> groups;
    for (const QList<int>& sized : bySize) {
        if (sized.size() < 2 || measure.logicalSize(pathOf(sized.first())).value_or(0) == 0)
            continue;
        for (const QList<int>& quick : groupBy<QString>(sized, [&](int i) { return measure.quickFingerprint(pathOf(i)); })) {
            if (quick.size() < 2)
                continue;
            for (const QList<int>& same : groupBy<QString>(quick, [&](int i) { return measure.fingerprint(pathOf(i)); })) {
                if (same.size() < 2)
                    continue;
                QList<LargeFile> members;
                for (int i : same)
                    members << files[i];
                std::stable_sort(members.begin(), members.end(),
                                 [](const LargeFile& a, const LargeFile& b) { return dateOf(a) > dateOf(b); });
                uint64_t freeable = 0;
                for (qsizetype m = 1; m < members.size(); ++m)
                    freeable += measure.privateSize(members[m].url.toLocalFile()).value_or(members[m].bytes);
                if (freeable > reportAbove)
                    groups << DuplicateGroup{members, freeable};
            }
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.freeableBytes > b.freeableBytes; });
    return groups;
}

std::optional<uint64_t> logicalSize(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return uint64_t(st.st_size);
}

std::optional<QString> sampleHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const QByteArray head = file.read(sampleSize);
    if (head.isEmpty())
        return std::nullopt;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(head);
    const qint64 length = file.size();
    if (length > bothEndsAbove && file.seek(length - sampleSize)) {
        const QByteArray tail = file.read(sampleSize);
        if (!tail.isEmpty())
            digest.addData(tail);
    }
    return hex(digest);
}

std::optional<QString> fullHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QByteArray buffer(fullReadSize, Qt::Uninitialized);
    while (true) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        digest.addData(QByteArrayView(buffer.constData(), n));
    }
    return hex(digest);
}

std::optional<uint64_t> privateSize(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<uint64_t> result;
    if (::fstat(fd, &st) == 0) {
        if (st.st_nlink > 1)
            result = 0; // another name keeps the data
        else if (const auto unshared = unsharedExtentBytes(fd))
            result = std::min<uint64_t>(*unshared, uint64_t(st.st_blocks) * 512u);
        else
            result = uint64_t(st.st_blocks) * 512u;
    }
    ::close(fd);
    return result;
}

} // namespace sprylo::DuplicateFinder
