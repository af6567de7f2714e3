#include "Storage/Walk/DuplicateFinder.h"

#include "Core/ParallelMap.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <openssl/evp.h>
#include <semaphore>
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
template <typename Key> QList<QList<int>> groupBy(const QList<int>& members, const std::function<std::optional<Key>(int)>& key)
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

// A regular file opened for reading, closed when it goes out of scope. It is
// opened without blocking: a FIFO put in a file's place since the walk would
// otherwise wait for a writer; anything but a regular file counts as not open.
struct FileHandle {
    int fd = -1;
    struct stat st {}; // what the file was when opened
    explicit FileHandle(const QString& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
    {
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            fd = -1;
        }
    }
    ~FileHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool isOpen() const { return fd >= 0; }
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
        // Freed as its thread ends: the walks' threads come and go.
        thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        if (algorithm && context && EVP_DigestInit_ex(context.get(), algorithm, nullptr) == 1)
            m_context = context.get();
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

// The digest of the bytes from `from` up to `to` (the end when -1), read in
// pieces into `buffer` (fullReadSize bytes); absent when the file is shorter.
std::optional<QString> rangeHashInto(const FileHandle& file, qint64 from, qint64 to, char* buffer)
{
    Sha256 digest;
    if (!digest.isValid())
        return std::nullopt;
    qint64 at = from;
    while (to < 0 || at < to) {
        const qint64 wanted = to < 0 ? fullReadSize : std::min(fullReadSize, to - at);
        const ssize_t n = ::pread(file.fd, buffer, size_t(wanted), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        digest.addData(buffer, n);
        at += n;
    }
    if (to >= 0 && at < to)
        return std::nullopt;
    return digest.hex();
}

std::optional<QString> fullHashInto(const QString& path, char* buffer)
{
    const FileHandle file(path);
    if (!file.isOpen())
        return std::nullopt;
    return rangeHashInto(file, 0, -1, buffer);
}

// What a sample read of a file: its digest, and the bytes it did not cover
// (from the end of the first piece to the start of the last), with what the
// file was then, so that the rest is read only while it is the same file.
struct Sample {
    std::optional<QString> digest;
    qint64 restFrom = 0;
    qint64 restTo = 0;
    struct stat was {};
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec
        && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// SHA-256 of the first MiB and, beyond 2 MiB, of the last MiB too.
Sample sampleOf(const FileHandle& file)
{
    Sample sample;
    if (!file.isOpen())
        return sample;
    sample.was = file.st;
    // One buffer per thread, so sampling many small files allocates nothing.
    thread_local QByteArray buffer(sampleSize, Qt::Uninitialized);
    // A file shorter than the sample is read whole in one go, with no read to find its end.
    const qint64 head = file.read(buffer.data(), std::clamp<qint64>(sample.was.st_size, 1, sampleSize));
    if (head <= 0)
        return sample;
    Sha256 digest;
    if (!digest.isValid())
        return sample;
    digest.addData(buffer.constData(), head);
    const qint64 length = sample.was.st_size;
    sample.restFrom = head;
    sample.restTo = std::max(head, length);
    if (head == sampleSize && length > bothEndsAbove) {
        const qint64 tail = ::pread(file.fd, buffer.data(), size_t(sampleSize), off_t(length - sampleSize));
        if (tail != sampleSize)
            return sample;
        digest.addData(buffer.constData(), tail);
        sample.restTo = length - sampleSize;
    }
    sample.digest = digest.hex();
    return sample;
}

// The digest of what the sample left out, read only when the file is still
// the one sampled: with the sample's, it stands for the whole file.
std::optional<QString> restHashInto(const QString& path, const Sample& sample, char* buffer)
{
    const FileHandle file(path);
    if (!file.isOpen() || !sameFile(file.st, sample.was))
        return std::nullopt;
    return rangeHashInto(file, sample.restFrom, sample.restTo, buffer);
}

// The buffers of one search's whole reads, handed from file to file and
// freed when the search ends. Each holds a piece of 8 MiB, so what a search
// holds is set by how many files are read whole at once: two at most (one
// buffer each), which keeps a disk busy without 8 MiB for every processor.
class ReadBuffers {
public:
    static constexpr int atOnce = 2;

    QByteArray take()
    {
        m_turns.acquire();
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_free.isEmpty() ? QByteArray(fullReadSize, Qt::Uninitialized) : m_free.takeLast();
    }
    void give(QByteArray buffer)
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_free.append(std::move(buffer));
        }
        m_turns.release();
    }

private:
    std::counting_semaphore<atOnce> m_turns {atOnce};
    std::mutex m_lock;
    QList<QByteArray> m_free;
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

namespace {

template <typename Function> bool isDefault(const std::function<Function>& f, Function* original)
{
    const auto target = f.template target<Function*>();
    return target && *target == original;
}

// Runs `measure` for every listed index, in parallel; the answers come back by index.
template <typename Result> QList<Result> measureAll(const QList<int>& indexes, const std::function<Result(int)>& measure)
{
    return parallelMapped(indexes.size(), [&](qsizetype position) { return measure(indexes[position]); });
}

} // namespace

QList<IndexGroup> findAmong(const QList<Weighed>& files, const Measurements& measure)
{
    QList<int> all(files.size());
    std::iota(all.begin(), all.end(), 0);

    // Sizes: what the walk knew, else asked (in parallel). Unknown counts as
    // 0, and size 0 never matches.
    QList<int> unsized;
    for (int i : all) {
        if (!files[i].logicalSize)
            unsized << i;
    }
    QList<uint64_t> sizes(files.size());
    for (int i : all)
        sizes[i] = files[i].logicalSize.value_or(0);
    const QList<std::optional<uint64_t>> asked = measureAll<std::optional<uint64_t>>(
        unsized, [&](int i) { return measure.logicalSize(files[i].path); });
    for (qsizetype n = 0; n < unsized.size(); ++n)
        sizes[unsized[n]] = asked[n].value_or(0);
    const auto bySize = groupBy<uint64_t>(all, [&](int i) { return std::optional<uint64_t>(sizes[i]); });

    // The cheap first filter: a copy frees at most its allocated bytes, so a
    // size whose files together cannot free enough is never read at all.
    const bool privateIsAllocated = isDefault(measure.privateSize, &DuplicateFinder::privateSize);
    QList<int> sampled;
    for (const QList<int>& sized : bySize) {
        if (sized.size() < 2 || sizes[sized.first()] == 0)
            continue;
        if (privateIsAllocated) {
            uint64_t total = 0, smallest = std::numeric_limits<uint64_t>::max();
            for (int i : sized) {
                total += files[i].allocatedBytes;
                smallest = std::min(smallest, files[i].allocatedBytes);
            }
            if (total - smallest <= reportAbove)
                continue;
        }
        sampled << sized;
    }
    // With the finder's own digests, what a sample read is never read or
    // hashed again: a whole read covers only the bytes between the sample's
    // two ends, and a sample of a file no longer than it is the file.
    const bool ownDigests = isDefault(measure.quickFingerprint, &DuplicateFinder::sampleHash)
        && isDefault(measure.fingerprint, &DuplicateFinder::fullHash);

    // Samples are read in the order given (the order a walk found the files
    // in, which keeps neighbours together), in parallel.
    std::sort(sampled.begin(), sampled.end());
    QList<std::optional<QString>> samples(files.size());
    QList<Sample> taken; // by position in `sampled`, with the finder's own digests
    if (ownDigests) {
        taken = measureAll<Sample>(sampled, [&](int i) { return sampleOf(FileHandle(files[i].path)); });
        for (qsizetype n = 0; n < sampled.size(); ++n)
            samples[sampled[n]] = taken[n].digest;
    } else {
        const QList<std::optional<QString>> read = measureAll<std::optional<QString>>(
            sampled, [&](int i) { return measure.quickFingerprint(files[i].path); });
        for (qsizetype n = 0; n < sampled.size(); ++n)
            samples[sampled[n]] = read[n];
    }
    const auto sampleTaken = [&](int i) -> const Sample& {
        return taken[std::lower_bound(sampled.cbegin(), sampled.cend(), i) - sampled.cbegin()];
    };

    struct Pending {
        QList<int> members;
    };
    QList<Pending> matching;
    QList<int> wholeReads;
    for (const QList<int>& sized : bySize) {
        if (sized.size() < 2 || sizes[sized.first()] == 0)
            continue;
        for (const QList<int>& same : groupBy<QString>(sized, [&](int i) { return samples[i]; })) {
            // Hard links to one file are one file (they always share size and
            // sample): later names of an inode already seen drop out.
            QList<int> quick;
            QSet<FileIdentity> seen;
            for (int i : same) {
                if (const auto identity = same.size() > 1 && measure.identity ? measure.identity(files[i].path) : std::nullopt) {
                    if (seen.contains(*identity))
                        continue;
                    seen.insert(*identity);
                }
                quick << i;
            }
            if (quick.size() < 2)
                continue;
            matching.append({quick});
            if (!(ownDigests && sizes[quick.first()] <= uint64_t(sampleSize)))
                wholeReads << quick;
        }
    }
    QList<std::optional<QString>> fingerprints(files.size());
    std::sort(wholeReads.begin(), wholeReads.end());
    const bool wholeIsDefault = isDefault(measure.fingerprint, &DuplicateFinder::fullHash);
    ReadBuffers buffers;
    const QList<std::optional<QString>> whole = measureAll<std::optional<QString>>(wholeReads, [&](int i) {
        if (!wholeIsDefault)
            return measure.fingerprint(files[i].path);
        QByteArray buffer = buffers.take();
        // Files of one group share their size and their sample, so the bytes
        // between the sample's ends tell them apart.
        const std::optional<QString> digest = ownDigests ? restHashInto(files[i].path, sampleTaken(i), buffer.data())
                                                         : fullHashInto(files[i].path, buffer.data());
        buffers.give(std::move(buffer));
        return digest;
    });
    for (qsizetype n = 0; n < wholeReads.size(); ++n)
        fingerprints[wholeReads[n]] = whole[n];

    QList<IndexGroup> groups;
    for (const Pending& pending : matching) {
        const bool fromSample = ownDigests && sizes[pending.members.first()] <= uint64_t(sampleSize);
        const auto contentOf = [&](int i) { return fromSample ? samples[i] : fingerprints[i]; };
        for (const QList<int>& same : groupBy<QString>(pending.members, contentOf)) {
            if (same.size() < 2)
                continue;
            IndexGroup group {same, 0};
            std::stable_sort(group.members.begin(), group.members.end(),
                             [&](int a, int b) { return files[a].date > files[b].date; });
            for (qsizetype m = 1; m < group.members.size(); ++m) {
                const int i = group.members[m];
                group.freeableBytes += measure.privateSize(files[i].path).value_or(files[i].allocatedBytes);
            }
            if (group.freeableBytes > reportAbove)
                groups << group;
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const IndexGroup& a, const IndexGroup& b) { return a.freeableBytes > b.freeableBytes; });
    return groups;
}

QList<DuplicateGroup> find(const QList<LargeFile>& files, const Measurements& measure)
{
    QList<Weighed> weighed;
    weighed.reserve(files.size());
    for (const LargeFile& file : files)
        weighed.append({file.url.toLocalFile(), file.bytes, std::nullopt, dateOf(file).toMSecsSinceEpoch()});
    QList<DuplicateGroup> groups;
    for (const IndexGroup& found : findAmong(weighed, measure)) {
        DuplicateGroup group;
        for (int i : found.members)
            group.files << files[i];
        group.freeableBytes = found.freeableBytes;
        groups << group;
    }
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
    return sampleOf(FileHandle(path)).digest;
}

std::optional<QString> fullHash(const QString& path)
{
    QByteArray buffer(fullReadSize, Qt::Uninitialized);
    return fullHashInto(path, buffer.data());
}

std::optional<uint64_t> privateSize(const QString& path)
{
    const FileHandle file(path);
    if (!file.isOpen())
        return std::nullopt;
    const uint64_t allocated = uint64_t(file.st.st_blocks) * 512u;
    if (file.st.st_nlink > 1)
        return 0; // another name keeps the data
    if (const auto unshared = unsharedExtentBytes(file.fd))
        return std::min<uint64_t>(*unshared, allocated);
    return allocated;
}

} // namespace sprylo::DuplicateFinder
