#include "Storage/DuplicateFinder.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <openssl/evp.h>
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

// A file opened for reading, closed when it goes out of scope.
struct FileHandle {
    int fd = -1;
    explicit FileHandle(const QString& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~FileHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool isOpen() const { return fd >= 0; }
    // One read of up to `size` bytes: from a regular file, fewer only at its end.
    qint64 readOnce(char* data, qint64 size) const
    {
        while (true) {
            const ssize_t n = ::read(fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }
    // Reads up to `size` bytes (fewer only at the end); -1 on a read error.
    qint64 read(char* data, qint64 size) const
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }
};

// A SHA-256 digest (OpenSSL's uses the processor's SHA instructions where
// present). The algorithm is looked up once and each thread reuses its context.
class Sha256 {
public:
    Sha256()
    {
        static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        thread_local EVP_MD_CTX* const context = EVP_MD_CTX_new();
        if (algorithm && context && EVP_DigestInit_ex(context, algorithm, nullptr) == 1)
            m_context = context;
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    bool isValid() const { return m_context != nullptr; }
    void addData(const char* data, qint64 size) { EVP_DigestUpdate(m_context, data, size_t(size)); }
    // 64 lower-case hexadecimal digits.
    QString hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    }

private:
    EVP_MD_CTX* m_context = nullptr;
};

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
    QStringList paths;
    paths.reserve(files.size());
    for (const LargeFile& file : files)
        paths << file.url.toLocalFile();

    // A file whose size cannot be read counts as size 0, and size 0 never matches.
    QList<int> all(files.size());
    std::iota(all.begin(), all.end(), 0);
    QList<uint64_t> sizes(files.size());
    for (int i : all)
        sizes[i] = measure.logicalSize(paths[i]).value_or(0);
    const auto bySize = groupBy<uint64_t>(all, [&](int i) { return std::optional<uint64_t>(sizes[i]); });

    // Samples are read in the input's order (the order a walk found the files
    // in), which keeps neighbouring files together; grouping follows.
    QList<std::optional<QString>> samples(files.size());
    QList<bool> candidate(files.size(), false);
    for (const QList<int>& sized : bySize) {
        if (sized.size() >= 2 && sizes[sized.first()] != 0) {
            for (int i : sized)
                candidate[i] = true;
        }
    }
    for (int i : all) {
        if (candidate[i])
            samples[i] = measure.quickFingerprint(paths[i]);
    }

    QList<DuplicateGroup> groups;
    for (const QList<int>& sized : bySize) {
        if (sized.size() < 2 || sizes[sized.first()] == 0)
            continue;
        for (const QList<int>& sampled : groupBy<QString>(sized, [&](int i) { return samples[i]; })) {
            // Hard links to one file are one file (they always share size and
            // sample): later names of an inode already seen drop out.
            QList<int> quick;
            QSet<FileIdentity> seen;
            for (int i : sampled) {
                if (const auto identity = sampled.size() > 1 && measure.identity ? measure.identity(paths[i]) : std::nullopt) {
                    if (seen.contains(*identity))
                        continue;
                    seen.insert(*identity);
                }
                quick << i;
            }
            if (quick.size() < 2)
                continue;
            for (const QList<int>& same : groupBy<QString>(quick, [&](int i) { return measure.fingerprint(paths[i]); })) {
                if (same.size() < 2)
                    continue;
                QList<int> members = same;
                std::stable_sort(members.begin(), members.end(),
                                 [&](int a, int b) { return dateOf(files[a]) > dateOf(files[b]); });
                DuplicateGroup group;
                for (int i : members)
                    group.files << files[i];
                for (qsizetype m = 1; m < members.size(); ++m) {
                    const int i = members[m];
                    group.freeableBytes += measure.privateSize(paths[i]).value_or(files[i].bytes);
                }
                if (group.freeableBytes > reportAbove)
                    groups << group;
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
    const FileHandle file(path);
    if (!file.isOpen())
        return std::nullopt;
    // One buffer per thread, so sampling many small files allocates nothing.
    thread_local QByteArray buffer(sampleSize, Qt::Uninitialized);
    const qint64 head = file.readOnce(buffer.data(), sampleSize);
    if (head <= 0)
        return std::nullopt;
    Sha256 digest;
    if (!digest.isValid())
        return std::nullopt;
    digest.addData(buffer.constData(), head);
    // A file shorter than the sample was read whole; only longer ones are measured.
    const off_t length = head < sampleSize ? off_t(head) : ::lseek(file.fd, 0, SEEK_END);
    if (length > bothEndsAbove && ::lseek(file.fd, length - sampleSize, SEEK_SET) >= 0) {
        const qint64 tail = file.read(buffer.data(), sampleSize);
        if (tail > 0)
            digest.addData(buffer.constData(), tail);
    }
    return digest.hex();
}

std::optional<QString> fullHash(const QString& path)
{
    const FileHandle file(path);
    if (!file.isOpen())
        return std::nullopt;
    Sha256 digest;
    if (!digest.isValid())
        return std::nullopt;
    QByteArray buffer(fullReadSize, Qt::Uninitialized);
    while (true) {
        const qint64 n = file.read(buffer.data(), fullReadSize);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        digest.addData(buffer.constData(), n);
    }
    return digest.hex();
}

std::optional<uint64_t> privateSize(const QString& path)
{
    const FileHandle file(path);
    if (!file.isOpen())
        return std::nullopt;
    const int fd = file.fd;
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
    return result;
}

} // namespace sprylo::DuplicateFinder
