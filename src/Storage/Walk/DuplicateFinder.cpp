#include "Storage/Walk/DuplicateFinder.h"

#include "Core/ParallelMap.h"
#include "Platform/FolderHandle.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sprylo::DuplicateFinder {

namespace {

// What a sample reads at once: a file up to this long is read in one go.
constexpr qint64 samplePiece = 131'072;

// A SHA-256 digest as its 32 bytes: what the search keeps of a file it read.
using Digest = std::array<unsigned char, 32>;

QString hexOf(const Digest& digest)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
}

// How a file is opened for reading: without blocking, as a FIFO put in a
// file's place since the walk would otherwise wait for a writer.
constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A regular file opened for reading, closed when it goes out of scope;
// anything but a regular file counts as not open.
struct FileHandle {
    int fd = -1;
    struct stat st {};     // what the file was when opened
    FileIdentity identity; // who it was, from the same reading
    // A path longer than the kernel takes at once is opened name by name.
    explicit FileHandle(const QByteArray& path)
        : FileHandle(FolderHandle::openDeep(path, readFlags))
    {
    }
    // Takes over a descriptor opened with readFlags (-1: none).
    explicit FileHandle(int opened)
        : fd(opened)
    {
        if (fd < 0)
            return;
        const std::optional<FileIdentity> read = FileIdentity::ofDescriptor(fd, &st);
        if (!read || !S_ISREG(st.st_mode)) {
            ::close(fd);
            fd = -1;
            return;
        }
        identity = *read;
    }
    ~FileHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileHandle(FileHandle&& other) noexcept
        : fd(std::exchange(other.fd, -1))
        , st(other.st)
        , identity(other.identity)
    {
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle& operator=(FileHandle&&) = delete;
    bool isOpen() const { return fd >= 0; }
    // Reads up to `size` bytes from `at` (fewer only at the end); -1 on a read error.
    qint64 read(char* data, qint64 size, qint64 at) const
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd, data + done, size_t(size - done), off_t(at + done));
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
    Digest result()
    {
        Digest digest {};
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest.data(), &length);
        return digest;
    }

private:
    EVP_MD_CTX* m_context = nullptr;
};

// A fingerprint a caller's measurement gave, as text, kept as the digest of
// that text: equal texts give equal digests, so every key of the search is alike.
Digest digestOfText(const QString& text)
{
    Sha256 digest;
    if (digest.isValid())
        digest.addData(reinterpret_cast<const char*>(text.constData()), text.size() * qint64(sizeof(QChar)));
    return digest.result();
}

// The digest of the bytes from `from` up to `to` (the end when -1), read in
// pieces into `buffer` (fullReadSize bytes); absent when the file is shorter.
std::optional<Digest> rangeHashInto(const FileHandle& file, qint64 from, qint64 to, char* buffer)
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
    return digest.result();
}

std::optional<Digest> fullHashInto(const FileHandle& file, char* buffer)
{
    if (!file.isOpen())
        return std::nullopt;
    return rangeHashInto(file, 0, -1, buffer);
}

int64_t nanoseconds(const timespec& t)
{
    return int64_t(t.tv_sec) * 1'000'000'000 + int64_t(t.tv_nsec);
}

// When a file was last written and last changed (nanoseconds): with its
// size, device and inode, what tells that it is still the file sampled.
struct Times {
    int64_t modified = 0;
    int64_t changed = 0;
};

// What a sample found of one file: the digest of its first MiB (and, beyond
// 2 MiB, of its last MiB too) and who the file was then, so that hard links
// are told apart without asking again; its times are kept apart, so that the
// rest is read only while it is still the file sampled, and a copy that
// stays is held to what was compared.
struct Sampled {
    static constexpr uint32_t noTimes = std::numeric_limits<uint32_t>::max();
    Digest digest {};
    FileIdentity identity;
    uint32_t times = noTimes; // its place among the times kept
    bool taken = false;
};

// Feeds `length` bytes of the file from `at` to the digest, read in pieces
// into a small buffer of the thread's own (what a sample reads at once
// needs no more, and every sampling thread holds one); false when the file
// reads short.
bool digestRange(Sha256& digest, const FileHandle& file, qint64 at, qint64 length)
{
    thread_local QByteArray buffer(samplePiece, Qt::Uninitialized);
    for (qint64 done = 0; done < length;) {
        const qint64 wanted = std::min(samplePiece, length - done);
        if (file.read(buffer.data(), wanted, at + done) != wanted)
            return false;
        digest.addData(buffer.constData(), wanted);
        done += wanted;
    }
    return true;
}

// The sample of a file `size` bytes long. None is taken when the file no
// longer has that size or reads short: it is not the file that was weighed.
Sampled sampleOf(const FileHandle& file, uint64_t size, Times* times = nullptr)
{
    Sampled sample;
    if (!file.isOpen() || size == 0 || uint64_t(file.st.st_size) != size)
        return sample;
    Sha256 digest;
    if (!digest.isValid())
        return sample;
    const qint64 length = qint64(size);
    if (!digestRange(digest, file, 0, std::min(length, sampleSize)))
        return sample;
    if (length > bothEndsAbove && !digestRange(digest, file, length - sampleSize, sampleSize))
        return sample;
    sample.digest = digest.result();
    sample.identity = file.identity;
    if (times)
        *times = {nanoseconds(file.st.st_mtim), nanoseconds(file.st.st_ctim)};
    sample.taken = true;
    return sample;
}

// Whether the file opened is still the one sampled: the same inode, size
// and times.
bool isStillSampled(const FileHandle& file, uint64_t size, const Sampled& sample, const Times& times)
{
    return file.isOpen() && file.identity == sample.identity && uint64_t(file.st.st_size) == size
        && nanoseconds(file.st.st_mtim) == times.modified && nanoseconds(file.st.st_ctim) == times.changed;
}

// What the sample left out of a file `size` bytes long: from the end of its
// first piece to the start of its last.
std::pair<qint64, qint64> restOf(uint64_t size)
{
    return {std::min<qint64>(qint64(size), sampleSize), qint64(size) > bothEndsAbove ? qint64(size) - sampleSize : qint64(size)};
}

// The most files compared byte for byte at once, each holding a descriptor
// while it is compared: well under the usual limit of 1,024, which the
// program's other threads share.
constexpr size_t mostOpenAtOnce = 64;

// Splits `files` (open, of one size and one sample) by what the sample left
// out, read side by side a piece of each at a time into `buffer` and
// compared byte for byte, so that each byte is read once and nothing is
// hashed: the sets of two or more alike, as positions in `files`. A file
// alike to no other is read no further, and one that reads short drops out.
// The buffer holds fullReadSize bytes, whatever the files' sizes.
std::vector<std::vector<size_t>> alikeByBytes(const std::vector<FileHandle>& files, uint64_t size, QByteArray& buffer)
{
    if (files.size() < 2)
        return {};
    std::vector<std::vector<size_t>> sets(1);
    for (size_t f = 0; f < files.size(); ++f)
        sets.front().push_back(f);
    const qint64 piece = std::max<qint64>(4096, qint64(fullReadSize / files.size()) & ~qint64(4095));
    if (buffer.size() < piece * qint64(files.size()))
        buffer = QByteArray(std::max<qint64>(fullReadSize, piece * qint64(files.size())), Qt::Uninitialized);
    const auto [from, to] = restOf(size);
    for (qint64 at = from; at < to && !sets.empty(); at += piece) {
        const qint64 length = std::min(piece, to - at);
        std::vector<std::vector<size_t>> split;
        char* slot = buffer.data();
        for (const std::vector<size_t>& set : sets) {
            // Each file joins the first part whose first file read the same bytes.
            std::vector<std::pair<const char*, std::vector<size_t>>> parts;
            for (size_t f : set) {
                if (files[f].read(slot, length, at) != length)
                    continue;
                const auto same = std::find_if(parts.begin(), parts.end(), [&](const auto& part) {
                    return std::memcmp(part.first, slot, size_t(length)) == 0;
                });
                if (same != parts.end()) {
                    same->second.push_back(f);
                } else {
                    parts.push_back({slot, {f}});
                    slot += length;
                }
            }
            for (auto& part : parts) {
                if (part.second.size() >= 2)
                    split.push_back(std::move(part.second));
            }
        }
        sets = std::move(split);
    }
    return sets;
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

std::optional<uint64_t> privateSizeOf(const FileHandle& file)
{
    if (!file.isOpen())
        return std::nullopt;
    const uint64_t allocated = uint64_t(file.st.st_blocks) * 512u;
    if (const auto unshared = unsharedExtentBytes(file.fd))
        return std::min<uint64_t>(*unshared, allocated);
    return allocated;
}

template <typename Function> bool isDefault(const std::function<Function>& f, Function* original)
{
    const auto target = f.template target<Function*>();
    return target && *target == original;
}

// How one thread opens files one after another: files of one folder in a
// row are opened from the folder it holds open, with no path to walk again.
struct Opening {
    // The folder of the file opened last as it was listed, held open.
    std::shared_ptr<const FolderHandle> listedFolder;
    FileIdentity listedFolderIdentity;
    QByteArray listedFolderPath;
};

// What one search knows of each file, by position, with what it was listed as.
struct Weighed {
    QString path;
    uint64_t allocatedBytes = 0;
    qint64 date = 0;      // the copy used last is kept: milliseconds since 1970
    ListedItem listed {}; // where valid, the file is opened as listed, never by its path
};

// A group as positions in the list searched, the copy to keep first.
struct IndexGroup {
    QList<int> members;
    uint64_t freeableBytes = 0;
    uint64_t length = 0;
    QList<DuplicateCopy> copies {}; // beside `members`
};

// The files of one search: what is known of each, by position, and how each
// is opened when it is to be read.
class Files {
public:
    struct Item {
        uint64_t size = 0; // logical length; 0 never matches
        uint64_t allocated = 0;
        int64_t date = 0;
    };
    std::vector<Item> items;

    explicit Files(const QList<Weighed>& files)
        : m_files(files)
    {
    }
    // The path as text, for measurements the caller gave.
    QString path(int i) const { return m_files[i].path; }
    // The file opened for reading. A listed file is opened as it was listed:
    // its folder name by name from "/" without following a link, and only
    // while that is the folder and the file is the one listed.
    FileHandle open(int i, Opening& opening) const
    {
        const ListedItem& listed = m_files[i].listed;
        if (!listed.isValid())
            return FileHandle(QFile::encodeName(m_files[i].path));
        if (!opening.listedFolder || opening.listedFolderPath != listed.folder
            || opening.listedFolderIdentity != listed.folderIdentity) {
            opening.listedFolder = listed.openFolder();
            opening.listedFolderPath = listed.folder;
            opening.listedFolderIdentity = listed.folderIdentity;
        }
        if (!opening.listedFolder)
            return FileHandle(-1);
        const int fd = ::openat(opening.listedFolder->descriptor(), listed.name.constData(), readFlags | O_NOFOLLOW);
        if (fd >= 0 && FileIdentity::ofDescriptor(fd) != listed.identity) {
            ::close(fd);
            return FileHandle(-1);
        }
        return FileHandle(fd);
    }

private:
    const QList<Weighed>& m_files;
};

// `work(i, opening)` for every i in [0, count), in parallel, a run of
// neighbours at a time: files the walk found together are opened one after
// another by one thread, through one Opening. Four threads at most: opening,
// reading and closing a file is mostly the kernel's work, where more threads
// wait for one another (one table of descriptors, the page cache's lists)
// and spend more processor time without finishing much sooner.
template <typename Work> void inRuns(qsizetype count, const Work& work)
{
    constexpr qsizetype run = 64;
    constexpr qsizetype threads = 4;
    const qsizetype runs = (count + run - 1) / run;
    std::atomic<qsizetype> next {0};
    parallelFor(std::min(runs, threads), [&](qsizetype) {
        Opening opening;
        for (qsizetype r = next++; r < runs; r = next++) {
            for (qsizetype i = r * run; i < std::min(count, (r + 1) * run); ++i)
                work(i, opening);
        }
    });
}

// Splits `members` into groups of one key, each group ascending, the
// groups in the order of their first member; `keyOf` is asked once a member.
template <typename Key, typename KeyOf> std::vector<std::vector<int>> runsOf(const std::vector<int>& members, const KeyOf& keyOf)
{
    std::vector<std::pair<Key, int>> keyed;
    keyed.reserve(members.size());
    for (int member : members)
        keyed.emplace_back(keyOf(member), member);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::vector<int>> runs;
    for (size_t at = 0; at < keyed.size();) {
        size_t end = at + 1;
        while (end < keyed.size() && keyed[end].first == keyed[at].first)
            ++end;
        std::vector<int>& run = runs.emplace_back();
        run.reserve(end - at);
        for (size_t k = at; k < end; ++k)
            run.push_back(keyed[k].second);
        at = end;
    }
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
    return runs;
}

// The search itself, over any list of files.
QList<IndexGroup> search(const Files& files, const Measurements& measure)
{
    const std::vector<Files::Item>& items = files.items;
    const bool privateIsAllocated = isDefault(measure.privateSize, &DuplicateFinder::privateSize);
    // With the finder's own digests, what a sample read is never read or
    // hashed again: a whole read covers only the bytes between the sample's
    // two ends, and a sample of a file no longer than it is the file.
    const bool ownDigests = isDefault(measure.quickFingerprint, &DuplicateFinder::sampleHash)
        && isDefault(measure.fingerprint, &DuplicateFinder::fullHash);
    const bool wholeIsDefault = isDefault(measure.fingerprint, &DuplicateFinder::fullHash);
    const bool givenIdentity = measure.identity && !isDefault(measure.identity, &FileIdentity::ofPath);

    // Files of one size (0 never matches), the sizes in the order their first file came.
    std::vector<std::vector<int>> bySize;
    std::vector<std::vector<int>> sizes;
    {
        std::vector<int> sized;
        for (int i = 0; i < int(items.size()); ++i) {
            if (items[size_t(i)].size != 0)
                sized.push_back(i);
        }
        sizes = runsOf<uint64_t>(sized, [&](int i) { return items[size_t(i)].size; });
    }
    for (std::vector<int>& same : sizes) {
        if (same.size() < 2)
            continue;
        // The cheap first filter: a copy frees at most its allocated bytes,
        // so a size whose files together cannot free enough is never read.
        if (privateIsAllocated) {
            uint64_t total = 0, smallest = std::numeric_limits<uint64_t>::max();
            for (int i : same) {
                total += items[size_t(i)].allocated;
                smallest = std::min(smallest, items[size_t(i)].allocated);
            }
            if (total - smallest <= reportAbove)
                continue;
        }
        bySize.push_back(std::move(same));
    }
    std::vector<std::vector<int>>().swap(sizes);

    // Samples are read in the order given (the order a walk found the files
    // in, which keeps neighbours together), in parallel.
    std::vector<int> sampled;
    for (const std::vector<int>& same : bySize)
        sampled.insert(sampled.end(), same.begin(), same.end());
    std::sort(sampled.begin(), sampled.end());
    std::vector<Sampled> samples(sampled.size());
    std::mutex timesLock;
    std::vector<Times> times;
    inRuns(qsizetype(sampled.size()), [&](qsizetype n, Opening& opening) {
        const int i = sampled[size_t(n)];
        if (ownDigests) {
            Times when;
            Sampled sample = sampleOf(files.open(i, opening), items[size_t(i)].size, &when);
            if (sample.taken) {
                const std::lock_guard<std::mutex> guard(timesLock);
                sample.times = uint32_t(times.size());
                times.push_back(when);
            }
            samples[size_t(n)] = sample;
        } else if (const std::optional<QString> quick = measure.quickFingerprint(files.path(i))) {
            samples[size_t(n)].digest = digestOfText(*quick);
            samples[size_t(n)].taken = true;
        }
    });
    const auto sampleOfItem = [&](int i) -> const Sampled& {
        return samples[size_t(std::lower_bound(sampled.cbegin(), sampled.cend(), i) - sampled.cbegin())];
    };

    // Files whose samples match too; hard links to one file are one file
    // (they always share size and sample): later names of an inode already
    // seen drop out.
    std::vector<std::vector<int>> matching;
    std::vector<std::vector<int>> readers; // beside `matching`: the names each file is read by, none for a sample's whole
    std::unordered_map<int, int> readAs;   // a further name of a file: the name it is read by
    for (std::vector<int>& same : bySize) {
        std::vector<int> taken;
        for (int i : same) {
            if (sampleOfItem(i).taken)
                taken.push_back(i);
        }
        std::vector<int>().swap(same);
        for (const std::vector<int>& alike : runsOf<Digest>(taken, [&](int i) { return sampleOfItem(i).digest; })) {
            if (alike.size() < 2)
                continue;
            // Hard links to one file are each a name of the group (what the
            // group frees counts a file once all of its names go), but the
            // file is read once, by its first name.
            std::vector<int> quick = alike;
            std::vector<int>& read = readers.emplace_back();
            if (!(ownDigests && items[size_t(quick.front())].size <= uint64_t(sampleSize))) {
                QHash<FileIdentity, int> firstName;
                for (int i : quick) {
                    std::optional<FileIdentity> identity;
                    if (givenIdentity)
                        identity = measure.identity(files.path(i));
                    else if (ownDigests)
                        identity = sampleOfItem(i).identity;
                    if (identity && identity->inode != 0) {
                        if (const auto first = firstName.constFind(*identity); first != firstName.constEnd()) {
                            readAs.emplace(i, *first);
                            continue;
                        }
                        firstName.insert(*identity, i);
                    }
                    read.push_back(i);
                }
            }
            matching.push_back(std::move(quick));
        }
    }
    std::vector<std::vector<int>>().swap(bySize);

    // What tells the files whose samples matched apart: the digest of each
    // file's whole from a caller's measurements, or else, for the files of
    // one sample compared byte for byte, the number of the set of files alike.
    std::vector<int> wholeReads;
    for (const std::vector<int>& read : readers)
        wholeReads.insert(wholeReads.end(), read.cbegin(), read.cend());
    std::sort(wholeReads.begin(), wholeReads.end());
    std::vector<std::optional<Digest>> whole(wholeReads.size());
    const auto placeOf = [&](int i) {
        return size_t(std::lower_bound(wholeReads.cbegin(), wholeReads.cend(), i) - wholeReads.cbegin());
    };
    QByteArray buffer;
    if (ownDigests) {
        uint64_t sets = 0;
        for (const std::vector<int>& read : readers) {
            // A set of one file (its other names aside) frees nothing.
            if (read.size() < 2)
                continue;
            Opening opening;
            if (read.size() > mostOpenAtOnce) {
                // So many files alike to their samples are read one at a time
                // and told apart by the digest of each whole, never left out
                // for want of descriptors.
                if (buffer.size() < qsizetype(fullReadSize))
                    buffer = QByteArray(fullReadSize, Qt::Uninitialized);
                for (int i : read) {
                    const Sampled& sample = sampleOfItem(i);
                    FileHandle file = files.open(i, opening);
                    if (isStillSampled(file, items[size_t(i)].size, sample, times[sample.times]))
                        whole[placeOf(i)] = fullHashInto(file, buffer.data());
                }
                continue;
            }
            std::vector<FileHandle> open;
            std::vector<int> openItems;
            open.reserve(read.size());
            for (int i : read) {
                const Sampled& sample = sampleOfItem(i);
                FileHandle file = files.open(i, opening);
                if (isStillSampled(file, items[size_t(i)].size, sample, times[sample.times])) {
                    open.push_back(std::move(file));
                    openItems.push_back(i);
                }
            }
            for (const std::vector<size_t>& alike : alikeByBytes(open, items[size_t(read.front())].size, buffer)) {
                Digest set {};
                ++sets;
                std::memcpy(set.data(), &sets, sizeof sets);
                for (size_t f : alike)
                    whole[placeOf(openItems[f])] = set;
            }
        }
    } else {
        // One file at a time in pieces of 8 MiB, into one buffer the search reuses.
        for (size_t n = 0; n < wholeReads.size(); ++n) {
            const int i = wholeReads[n];
            if (!wholeIsDefault) {
                if (const std::optional<QString> full = measure.fingerprint(files.path(i)))
                    whole[n] = digestOfText(*full);
                continue;
            }
            if (buffer.isEmpty())
                buffer = QByteArray(fullReadSize, Qt::Uninitialized);
            Opening opening;
            whole[n] = fullHashInto(files.open(i, opening), buffer.data());
        }
    }
    QByteArray().swap(buffer);
    std::vector<std::vector<int>>().swap(readers);
    const auto wholeOfItem = [&](int i) -> const std::optional<Digest>& {
        if (const auto first = readAs.find(i); first != readAs.end())
            i = first->second;
        return whole[placeOf(i)];
    };

    // Groups of one content, the copy used last first.
    std::vector<std::vector<int>> alike;
    for (std::vector<int>& members : matching) {
        const bool fromSample = ownDigests && items[size_t(members.front())].size <= uint64_t(sampleSize);
        std::vector<int> known;
        for (int i : members) {
            if (fromSample || wholeOfItem(i))
                known.push_back(i);
        }
        std::vector<int>().swap(members);
        const auto contentOf = [&](int i) { return fromSample ? sampleOfItem(i).digest : *wholeOfItem(i); };
        for (std::vector<int>& same : runsOf<Digest>(known, contentOf)) {
            if (same.size() < 2)
                continue;
            std::stable_sort(same.begin(), same.end(), [&](int a, int b) { return items[size_t(a)].date > items[size_t(b)].date; });
            alike.push_back(std::move(same));
        }
    }
    std::vector<std::vector<int>>().swap(matching);
    std::vector<std::optional<Digest>>().swap(whole);

    // What each copy holds alone, and who it is with how many names, asked
    // in parallel in the order the files were given, so that neighbours
    // open together; and what it was when compared (with the finder's own
    // digests, as its sample found it: what the search read is what a copy
    // that stays must still be).
    std::vector<int> members;
    for (const std::vector<int>& same : alike)
        members.insert(members.end(), same.begin(), same.end());
    std::sort(members.begin(), members.end());
    std::vector<DuplicateCopy> copies(members.size());
    inRuns(qsizetype(members.size()), [&](qsizetype n, Opening& opening) {
        const int i = members[size_t(n)];
        DuplicateCopy& copy = copies[size_t(n)];
        copy.privateBytes = items[size_t(i)].allocated;
        const FileHandle file = files.open(i, opening);
        if (file.isOpen()) {
            copy.identity = file.identity;
            copy.links = uint64_t(file.st.st_nlink);
            copy.compared = {uint64_t(file.st.st_size), nanoseconds(file.st.st_mtim), nanoseconds(file.st.st_ctim)};
        }
        if (ownDigests) {
            const Sampled& sample = sampleOfItem(i);
            copy.compared = sample.times == Sampled::noTimes
                ? FileState {items[size_t(i)].size, -1, -1}
                : FileState {items[size_t(i)].size, times[sample.times].modified, times[sample.times].changed};
        }
        if (givenIdentity)
            copy.identity = measure.identity(files.path(i)).value_or(FileIdentity {});
        if (const std::optional<uint64_t> own = privateIsAllocated ? privateSizeOf(file) : measure.privateSize(files.path(i)))
            copy.privateBytes = *own;
    });
    std::vector<Sampled>().swap(samples);
    std::vector<Times>().swap(times);
    const auto copyOf = [&](int i) {
        return copies[size_t(std::lower_bound(members.cbegin(), members.cend(), i) - members.cbegin())];
    };
    // What moving every copy but the one at `kept` frees.
    const auto freedKeeping = [](const QList<DuplicateCopy>& found, qsizetype kept) {
        QList<int> others;
        for (qsizetype m = 0; m < found.size(); ++m) {
            if (m != kept)
                others << int(m);
        }
        return freedBy(found, others);
    };
    QList<IndexGroup> groups;
    for (const std::vector<int>& same : alike) {
        IndexGroup group {QList<int>(same.begin(), same.end()), 0, items[size_t(same.front())].size, {}};
        for (int i : same)
            group.copies << copyOf(i);
        // Keeping the copy used last frees nothing when every other copy has
        // a name that stays (in a hidden folder, say): then the copy kept is
        // the one whose going frees least, the one whose keeping frees most
        // (the more recently used of equals), so that the group shows what
        // moving its extras can free.
        if (freedKeeping(group.copies, 0) == 0) {
            qsizetype kept = 0;
            uint64_t most = 0;
            for (qsizetype m = 1; m < group.members.size(); ++m) {
                if (const uint64_t freed = freedKeeping(group.copies, m); freed > most) {
                    kept = m;
                    most = freed;
                }
            }
            group.members.move(kept, 0);
            group.copies.move(kept, 0);
        }
        // Another name of the copy kept is no extra: it is the copy kept.
        const FileIdentity keptFile = group.copies.first().identity;
        for (qsizetype m = group.members.size() - 1; m > 0 && keptFile.inode != 0; --m) {
            if (group.copies.at(m).identity == keptFile) {
                group.members.removeAt(m);
                group.copies.removeAt(m);
            }
        }
        if (group.members.size() < 2)
            continue;
        group.freeableBytes = freedKeeping(group.copies, 0);
        if (group.freeableBytes > reportAbove)
            groups << group;
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const IndexGroup& a, const IndexGroup& b) { return a.freeableBytes > b.freeableBytes; });
    return groups;
}

} // namespace

QList<DuplicateGroup> find(const QList<LargeFile>& files, const Measurements& measure)
{
    QList<Weighed> weighed;
    weighed.reserve(files.size());
    for (const LargeFile& file : files)
        weighed.append({file.url.toLocalFile(), file.bytes, file.lastUsed().toMSecsSinceEpoch(), file.listed});
    Files listed(weighed);
    listed.items.resize(size_t(files.size()));
    // A file's length is the one its listing read (its name as the bytes it
    // is: a path spelled again as text may name nothing); a sample later
    // holds the file opened to it. Other sizes are asked, in parallel;
    // unknown counts as 0.
    const bool lengthFromListing = isDefault(measure.logicalSize, &DuplicateFinder::logicalSize);
    parallelFor(files.size(), [&](qsizetype i) {
        const uint64_t size = lengthFromListing && files[i].length > 0 ? files[i].length
                                                                       : measure.logicalSize(weighed[i].path).value_or(0);
        listed.items[size_t(i)] = {size, weighed[i].allocatedBytes, weighed[i].date};
    });
    QList<DuplicateGroup> groups;
    for (const IndexGroup& found : search(listed, measure)) {
        DuplicateGroup group;
        for (int i : found.members)
            group.files << files[i];
        group.freeableBytes = found.freeableBytes;
        group.length = found.length;
        group.copies = found.copies;
        groups << group;
    }
    return groups;
}

uint64_t freedBy(const QList<DuplicateCopy>& copies, const QList<int>& moved)
{
    // Each file once: its bytes go when every name it has is moved, and
    // the group's names are all that are counted; a file with a name
    // elsewhere, or one that stays, keeps them.
    uint64_t freed = 0;
    QSet<int> counted;
    for (int m : moved) {
        if (m < 0 || m >= copies.size() || counted.contains(m))
            continue;
        const DuplicateCopy& copy = copies.at(m);
        if (copy.identity.inode == 0) {
            counted.insert(m);
            freed += copy.links <= 1 ? copy.privateBytes : 0;
            continue;
        }
        uint64_t names = 0;
        bool allMoved = true;
        for (int n = 0; n < copies.size(); ++n) {
            if (copies.at(n).identity != copy.identity)
                continue;
            ++names;
            if (moved.contains(n))
                counted.insert(n);
            else
                allMoved = false;
        }
        if (allMoved && names >= copy.links)
            freed += copy.privateBytes;
    }
    return freed;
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
    const FileHandle file(QFile::encodeName(path));
    const Sampled sample = sampleOf(file, uint64_t(file.st.st_size));
    return sample.taken ? std::optional(hexOf(sample.digest)) : std::nullopt;
}

std::optional<QString> fullHash(const QString& path)
{
    QByteArray buffer(fullReadSize, Qt::Uninitialized);
    const std::optional<Digest> digest = fullHashInto(FileHandle(QFile::encodeName(path)), buffer.data());
    return digest ? std::optional(hexOf(*digest)) : std::nullopt;
}

std::optional<uint64_t> privateSize(const QString& path)
{
    return privateSizeOf(FileHandle(QFile::encodeName(path)));
}

} // namespace sprylo::DuplicateFinder

namespace sprylo {

uint64_t DuplicateGroup::freedBy(const QList<int>& moved) const
{
    if (copies.size() != files.size()) {
        uint64_t freed = 0;
        for (int m : moved)
            freed += m >= 0 && m < files.size() ? files.at(m).bytes : 0;
        return freed;
    }
    return DuplicateFinder::freedBy(copies, moved);
}

bool DuplicateGroup::keptThoughNotNewest() const
{
    if (files.size() < 2 || freedBy({0}) > 0)
        return false;
    const QDateTime kept = files.first().lastUsed();
    return std::any_of(files.cbegin() + 1, files.cend(), [&kept](const LargeFile& file) { return file.lastUsed() > kept; });
}

std::optional<DuplicateGroup> DuplicateGroup::without(const QSet<ItemUrl>& gone) const
{
    DuplicateGroup kept;
    kept.length = length;
    const bool withCopies = copies.size() == files.size();
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (gone.contains(files.at(i).url))
            continue;
        kept.files << files.at(i);
        if (withCopies)
            kept.copies << copies.at(i);
    }
    // Another name of the copy now kept is no extra.
    for (qsizetype i = kept.copies.size() - 1; i > 0 && kept.copies.first().identity.inode != 0; --i) {
        if (kept.copies.at(i).identity == kept.copies.first().identity) {
            kept.files.removeAt(i);
            kept.copies.removeAt(i);
        }
    }
    if (kept.files.size() < 2)
        return std::nullopt;
    QList<int> extras;
    for (int i = 1; i < kept.files.size(); ++i)
        extras << i;
    kept.freeableBytes = kept.freedBy(extras);
    return kept;
}

} // namespace sprylo
