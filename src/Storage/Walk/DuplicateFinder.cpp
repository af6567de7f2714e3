#include "Storage/Walk/DuplicateFinder.h"

#include "Core/ParallelMap.h"
#include "Platform/FolderHandle.h"
#include "Storage/Walk/TreeWalk.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <new>
#include <openssl/evp.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sprylo::DuplicateFinder {

namespace {

// What a sample reads at once: a file up to this long is read in one go.
constexpr qint64 samplePiece = 131'072;

QDateTime dateOf(const LargeFile& file)
{
    return file.lastOpenedDate ? *file.lastOpenedDate : file.modificationDate;
}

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
    struct stat st {}; // what the file was when opened
    // A path longer than the kernel takes at once is opened name by name.
    explicit FileHandle(const QByteArray& path)
        : FileHandle(FolderHandle::openDeep(path, readFlags))
    {
    }
    // Takes over a descriptor opened with readFlags (-1: none).
    explicit FileHandle(int opened)
        : fd(opened)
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
// are told apart without asking again; a file read on past its sample keeps
// its times too (apart: most files are not), so that the rest is read only
// while it is still the file sampled.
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
    sample.identity = FileIdentity::of(file.st);
    if (times)
        *times = {nanoseconds(file.st.st_mtim), nanoseconds(file.st.st_ctim)};
    sample.taken = true;
    return sample;
}

// The digest of what the sample left out (from the end of its first piece
// to the start of its last), read only while the file is still the one
// sampled: with the sample's, it stands for the whole file.
std::optional<Digest> restHashInto(const FileHandle& file, uint64_t size, const Sampled& sample, const Times& times, char* buffer)
{
    if (!file.isOpen() || FileIdentity::of(file.st) != sample.identity || uint64_t(file.st.st_size) != size
        || nanoseconds(file.st.st_mtim) != times.modified || nanoseconds(file.st.st_ctim) != times.changed)
        return std::nullopt;
    const qint64 from = std::min<qint64>(qint64(size), sampleSize);
    const qint64 to = qint64(size) > bothEndsAbove ? qint64(size) - sampleSize : qint64(size);
    return rangeHashInto(file, from, to, buffer);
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
// row are opened from the folder's descriptor, with no path to walk again.
struct Opening {
    NameTree::Entry folder = NameTree::none;
    int folderFd = -1;
    QByteArray path; // room kept from file to file
    std::string name;
    // The folder of the file opened last as it was listed, held open.
    std::shared_ptr<const FolderHandle> listedFolder;
    FileIdentity listedFolderIdentity;
    QByteArray listedFolderPath;
    Opening() = default;
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;
    ~Opening()
    {
        if (folderFd >= 0)
            ::close(folderFd);
    }
};

// The files of one search: what is known of each, by position, and its path
// when it is to be read.
class Files {
public:
    struct Item {
        uint64_t size = 0; // logical length; 0 never matches
        uint64_t allocated = 0;
        int64_t date = 0;
    };
    std::vector<Item> items;

    virtual ~Files() = default;
    // The path as the file system's bytes, into `out`.
    virtual void spell(int i, QByteArray& out) const = 0;
    // The path as text, for measurements the caller gave.
    virtual QString path(int i) const = 0;
    // The file opened for reading.
    virtual FileHandle open(int i, Opening& opening) const
    {
        spell(i, opening.path);
        return FileHandle(opening.path);
    }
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
QList<IndexGroup> search(const Files& files, const Measurements& measure, const std::function<bool()>& isCancelled)
{
    const auto stopped = [&] { return isCancelled && isCancelled(); };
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
    if (stopped())
        return {};
    inRuns(qsizetype(sampled.size()), [&](qsizetype n, Opening& opening) {
        if (stopped())
            return;
        const int i = sampled[size_t(n)];
        if (ownDigests) {
            Times when;
            Sampled sample = sampleOf(files.open(i, opening), items[size_t(i)].size, &when);
            if (sample.taken && items[size_t(i)].size > uint64_t(sampleSize)) {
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
    std::vector<int> wholeReads;
    std::unordered_map<int, int> readAs; // a further name of a file: the name it is read by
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
                    wholeReads.push_back(i);
                }
            }
            matching.push_back(std::move(quick));
        }
    }
    std::vector<std::vector<int>>().swap(bySize);

    // The rest of each file whose sample matched, one file at a time in
    // pieces of 8 MiB, into one buffer the search reuses: what a search
    // holds stays the same whatever the files' sizes and the processors.
    std::sort(wholeReads.begin(), wholeReads.end());
    std::vector<std::optional<Digest>> whole(wholeReads.size());
    QByteArray buffer;
    for (size_t n = 0; n < wholeReads.size(); ++n) {
        if (stopped())
            return {};
        const int i = wholeReads[n];
        if (!wholeIsDefault) {
            if (const std::optional<QString> full = measure.fingerprint(files.path(i)))
                whole[n] = digestOfText(*full);
            continue;
        }
        if (buffer.isEmpty())
            buffer = QByteArray(fullReadSize, Qt::Uninitialized);
        // Files of one group share their size and their sample, so the bytes
        // between the sample's ends tell them apart.
        const Sampled& sample = sampleOfItem(i);
        Opening opening;
        const FileHandle file = files.open(i, opening);
        whole[n] = ownDigests ? restHashInto(file, items[size_t(i)].size, sample, times[sample.times], buffer.data())
                              : fullHashInto(file, buffer.data());
    }
    QByteArray().swap(buffer);
    const auto wholeOfItem = [&](int i) -> const std::optional<Digest>& {
        if (const auto first = readAs.find(i); first != readAs.end())
            i = first->second;
        return whole[size_t(std::lower_bound(wholeReads.cbegin(), wholeReads.cend(), i) - wholeReads.cbegin())];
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
    std::vector<Sampled>().swap(samples);
    std::vector<Times>().swap(times);
    std::vector<std::optional<Digest>>().swap(whole);

    // What each copy holds alone, and who it is with how many names, asked
    // in parallel in the order the files were given, so that neighbours
    // open together.
    std::vector<int> members;
    for (const std::vector<int>& same : alike)
        members.insert(members.end(), same.begin(), same.end());
    std::sort(members.begin(), members.end());
    if (stopped())
        return {};
    std::vector<DuplicateCopy> copies(members.size());
    inRuns(qsizetype(members.size()), [&](qsizetype n, Opening& opening) {
        const int i = members[size_t(n)];
        DuplicateCopy& copy = copies[size_t(n)];
        copy.privateBytes = items[size_t(i)].allocated;
        const FileHandle file = files.open(i, opening);
        if (file.isOpen()) {
            copy.identity = FileIdentity::of(file.st);
            copy.links = uint64_t(file.st.st_nlink);
        }
        if (givenIdentity)
            copy.identity = measure.identity(files.path(i)).value_or(FileIdentity {});
        if (const std::optional<uint64_t> own = privateIsAllocated ? privateSizeOf(file) : measure.privateSize(files.path(i)))
            copy.privateBytes = *own;
    });
    const auto copyOf = [&](int i) {
        return copies[size_t(std::lower_bound(members.cbegin(), members.cend(), i) - members.cbegin())];
    };
    QList<IndexGroup> groups;
    for (const std::vector<int>& same : alike) {
        IndexGroup group {QList<int>(same.begin(), same.end()), 0, items[size_t(same.front())].size, {}};
        for (int i : same)
            group.copies << copyOf(i);
        QList<int> extras;
        for (qsizetype m = 1; m < group.members.size(); ++m)
            extras << int(m);
        group.freeableBytes = freedBy(group.copies, extras);
        if (group.freeableBytes > reportAbove)
            groups << group;
    }
    if (stopped())
        return {};
    std::stable_sort(groups.begin(), groups.end(),
                     [](const IndexGroup& a, const IndexGroup& b) { return a.freeableBytes > b.freeableBytes; });
    return groups;
}

// Files given by path.
class WeighedFiles : public Files {
public:
    explicit WeighedFiles(const QList<Weighed>& files)
        : m_files(files)
    {
    }
    void spell(int i, QByteArray& out) const override { out = QFile::encodeName(m_files[i].path); }
    QString path(int i) const override { return m_files[i].path; }
    // A listed file is opened as it was listed: its folder name by name
    // from "/" without following a link, and only while that is the folder
    // and the file is the one listed.
    FileHandle open(int i, Opening& opening) const override
    {
        const ListedItem& listed = m_files[i].listed;
        if (!listed.isValid())
            return Files::open(i, opening);
        if (!opening.listedFolder || opening.listedFolderPath != listed.folder
            || opening.listedFolderIdentity != listed.folderIdentity) {
            opening.listedFolder = listed.openFolder();
            opening.listedFolderPath = listed.folder;
            opening.listedFolderIdentity = listed.folderIdentity;
        }
        if (!opening.listedFolder)
            return FileHandle(-1);
        const int fd = ::openat(opening.listedFolder->descriptor(), listed.name.constData(), readFlags | O_NOFOLLOW);
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || FileIdentity::of(st) != listed.identity)) {
            ::close(fd);
            return FileHandle(-1);
        }
        return FileHandle(fd);
    }

private:
    const QList<Weighed>& m_files;
};

// Files kept as names in a tree: position i is the entry `first + i`.
class NamedFiles : public Files {
public:
    NamedFiles(const NameTree& names, NameTree::Entry first)
        : m_names(names)
        , m_first(first)
    {
    }
    void spell(int i, QByteArray& out) const override { m_names.spell(m_first + i, out); }
    QString path(int i) const override { return QFile::decodeName(m_names.path(m_first + i)); }
    FileHandle open(int i, Opening& opening) const override
    {
        const NameTree::Entry entry = m_first + i;
        const NameTree::Entry folder = m_names.parent(entry);
        if (folder == NameTree::none)
            return Files::open(i, opening); // a root that is a file itself
        if (opening.folder != folder) {
            if (opening.folderFd >= 0)
                ::close(opening.folderFd);
            m_names.spell(folder, opening.path);
            opening.folderFd = FolderHandle::openDeep(opening.path, O_PATH | O_DIRECTORY | O_CLOEXEC);
            opening.folder = folder;
        }
        if (opening.folderFd < 0)
            return FileHandle(-1);
        opening.name.assign(m_names.name(entry));
        return FileHandle(::openat(opening.folderFd, opening.name.c_str(), readFlags));
    }

private:
    const NameTree& m_names;
    NameTree::Entry m_first;
};

// When a file the walk met was last modified, in milliseconds since 1970.
int64_t dateOf(const TreeWalk::File& walked)
{
    return walked.modifiedSeconds * 1000 + walked.modifiedNanoseconds / 1'000'000;
}

// Memory taken straight from the system in one piece and given back the
// moment it is let go, whichever thread took it: a listing's blocks are
// taken by the walking threads and let go by the search's.
class MappedBlock {
public:
    static constexpr size_t size = 1 << 20;

    MappedBlock()
        : m_at(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
        if (m_at == MAP_FAILED)
            throw std::bad_alloc();
    }
    ~MappedBlock()
    {
        if (m_at)
            ::munmap(m_at, size);
    }
    MappedBlock(MappedBlock&& other) noexcept
        : m_at(std::exchange(other.m_at, nullptr))
    {
    }
    MappedBlock(const MappedBlock&) = delete;
    MappedBlock& operator=(const MappedBlock&) = delete;
    MappedBlock& operator=(MappedBlock&&) = delete;

    char* data() const { return static_cast<char*>(m_at); }

private:
    void* m_at;
};

// One walking thread's share of a listing: its files in the order it met
// them, in blocks of records, and their names in blocks of names (a name is
// never split between two blocks), so a share grows a block at a time and
// never copies what it holds.
class ListingShard {
public:
    struct File {
        uint64_t size = 0;
        uint64_t allocated = 0;
        int64_t date = 0; // milliseconds since 1970
        NameTree::Entry folder = NameTree::none;
        uint32_t name = 0; // its block and the place of its length in it
    };

    // False when the share can hold no more names: the thread starts a new one.
    bool add(const TreeWalk::File& walked)
    {
        const size_t length = walked.name.size(); // at most 255 (NAME_MAX): one byte says it
        if (m_namesUsed + 1 + length > MappedBlock::size) {
            if (m_names.size() == maxNameBlocks)
                return false;
            m_names.emplace_back();
            m_namesUsed = 0;
        }
        char* at = m_names.back().data() + m_namesUsed;
        *at = char(uint8_t(length));
        std::memcpy(at + 1, walked.name.data(), length);
        const uint32_t place = uint32_t(m_names.size() - 1) << placeBits | uint32_t(m_namesUsed);
        m_namesUsed += 1 + length;
        if (m_count % perBlock == 0)
            m_files.emplace_back();
        reinterpret_cast<File*>(m_files.back().data())[m_count % perBlock] = {walked.size, walked.allocatedBytes, dateOf(walked),
                                                                              walked.folderEntry, place};
        ++m_count;
        return true;
    }

    size_t size() const { return m_count; }
    // `visit(file, name)` for every file, in the order they came.
    template <typename Visit> void each(const Visit& visit) const
    {
        for (size_t i = 0; i < m_count; ++i) {
            const File& file = reinterpret_cast<const File*>(m_files[i / perBlock].data())[i % perBlock];
            const char* at = m_names[file.name >> placeBits].data() + (file.name & placeMask);
            visit(file, std::string_view(at + 1, size_t(uint8_t(*at))));
        }
    }

private:
    static constexpr size_t perBlock = MappedBlock::size / sizeof(File);
    static constexpr unsigned placeBits = 20; // a place in a block of names
    static constexpr uint32_t placeMask = (1u << placeBits) - 1;
    static constexpr size_t maxNameBlocks = size_t(1) << (32 - placeBits);
    static_assert(MappedBlock::size == size_t(1) << placeBits);
    std::vector<MappedBlock> m_files;
    std::vector<MappedBlock> m_names;
    size_t m_count = 0;
    size_t m_namesUsed = MappedBlock::size;
};

// The shares of one listing. Each walking thread takes a share of its own
// the first time it meets a file of this listing (the thread-local mark
// names the listing, so a later listing starts afresh), so the threads never
// wait for one another.
class Listing {
public:
    Listing()
        : m_id(++s_listings)
    {
    }

    void add(const TreeWalk::File& walked)
    {
        // A root that is a file itself (one deeper than a path reaches: the
        // others are listed before the walk): its whole path kept.
        if (walked.folderEntry == NameTree::none) {
            std::string path = walked.folder;
            path += '/';
            path += walked.name;
            const std::lock_guard<std::mutex> guard(m_lock);
            m_roots.push_back({std::move(path), walked.size, walked.allocatedBytes, dateOf(walked)});
            return;
        }
        thread_local Mine mine;
        if (mine.listing != m_id)
            mine = {m_id, takeShard()};
        if (!mine.shard->add(walked)) {
            mine.shard = takeShard();
            mine.shard->add(walked);
        }
    }

    struct RootFile {
        std::string path;
        uint64_t size = 0;
        uint64_t allocated = 0;
        int64_t date = 0;
    };
    // A root that is a file, listed by its path as given.
    void addRoot(RootFile file) { m_roots.push_back(std::move(file)); }
    // Read once the walk is done.
    std::deque<ListingShard>& shards() { return m_shards; }
    const std::vector<RootFile>& roots() const { return m_roots; }

private:
    struct Mine {
        uint64_t listing = 0;
        ListingShard* shard = nullptr;
    };
    ListingShard* takeShard()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return &m_shards.emplace_back();
    }

    static inline std::atomic<uint64_t> s_listings {0};
    const uint64_t m_id;
    std::mutex m_lock; // only while a thread takes a share, and for roots that are files
    std::deque<ListingShard> m_shards;
    std::vector<RootFile> m_roots;
};

} // namespace

QList<IndexGroup> findAmong(const QList<Weighed>& files, const Measurements& measure)
{
    WeighedFiles weighed(files);
    weighed.items.resize(size_t(files.size()));
    // Sizes: what the walk knew, else asked (in parallel). Unknown counts as 0.
    std::vector<int> unsized;
    for (int i = 0; i < int(files.size()); ++i) {
        weighed.items[size_t(i)] = {files[i].logicalSize.value_or(0), files[i].allocatedBytes, files[i].date};
        if (!files[i].logicalSize)
            unsized.push_back(i);
    }
    parallelFor(qsizetype(unsized.size()), [&](qsizetype n) {
        const int i = unsized[size_t(n)];
        weighed.items[size_t(i)].size = measure.logicalSize(files[i].path).value_or(0);
    });
    return search(weighed, measure, {});
}

FoundUnder findUnder(const QStringList& roots, const Measurements& measure, const std::function<bool()>& isCancelled)
{
    FoundUnder found;
    Listing listing;
    TreeWalk::Options walk;
    walk.isCancelled = isCancelled;
    walk.keepFolderNames = true;
    walk.file = [&listing](const TreeWalk::File& file) { listing.add(file); };
    QList<TreeWalk::Root> walked;
    for (const QString& root : roots) {
        const QByteArray path = QFile::encodeName(root);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            listing.addRoot({path.toStdString(), uint64_t(st.st_size), uint64_t(st.st_blocks) * 512u,
                             int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000});
        else
            walked.append({root});
    }
    TreeWalk::Result result = TreeWalk::run(walked, walk);
    if (result.cancelled || (isCancelled && isCancelled())) {
        found.cancelled = true;
        return found;
    }
    found.names = std::move(result.folderNames);

    // Sizes more than one file has (0 never matches), and of those the ones
    // whose files together could free enough when copies free at most what
    // they allocate: only files of these sizes are kept beyond this point.
    std::deque<ListingShard>& shards = listing.shards();
    const auto eachFile = [&](const auto& visit) {
        for (const ListingShard& shard : shards)
            shard.each([&](const ListingShard::File& file, std::string_view) { visit(file.size, file.allocated); });
        for (const Listing::RootFile& file : listing.roots())
            visit(file.size, file.allocated);
    };
    std::vector<uint64_t> shared;
    {
        std::vector<uint64_t> sizes;
        size_t listed = listing.roots().size();
        for (const ListingShard& shard : shards)
            listed += shard.size();
        sizes.reserve(listed);
        eachFile([&](uint64_t size, uint64_t) {
            if (size != 0)
                sizes.push_back(size);
        });
        std::sort(sizes.begin(), sizes.end());
        for (size_t at = 0; at + 1 < sizes.size(); ++at) {
            if (sizes[at] == sizes[at + 1] && (shared.empty() || shared.back() != sizes[at]))
                shared.push_back(sizes[at]);
        }
    }
    const auto placeOf = [&shared](uint64_t size) -> qsizetype {
        const auto it = std::lower_bound(shared.cbegin(), shared.cend(), size);
        return it != shared.cend() && *it == size ? it - shared.cbegin() : -1;
    };
    std::vector<bool> worth(shared.size(), true);
    if (isDefault(measure.privateSize, &DuplicateFinder::privateSize)) {
        std::vector<uint64_t> total(shared.size(), 0), smallest(shared.size(), std::numeric_limits<uint64_t>::max());
        eachFile([&](uint64_t size, uint64_t allocated) {
            if (const qsizetype place = placeOf(size); place >= 0) {
                total[size_t(place)] += allocated;
                smallest[size_t(place)] = std::min(smallest[size_t(place)], allocated);
            }
        });
        for (size_t place = 0; place < shared.size(); ++place)
            worth[place] = total[place] - smallest[place] > reportAbove;
    }
    const auto kept = [&](uint64_t size) {
        const qsizetype place = placeOf(size);
        return place >= 0 && worth[size_t(place)];
    };

    // The kept files join the folders' tree, a share at a time, each share
    // let go once its files are through.
    qsizetype count = 0;
    size_t nameBytes = 0;
    for (const ListingShard& shard : shards) {
        shard.each([&](const ListingShard::File& file, std::string_view name) {
            if (kept(file.size)) {
                ++count;
                nameBytes += name.size();
            }
        });
    }
    for (const Listing::RootFile& file : listing.roots()) {
        if (kept(file.size)) {
            ++count;
            nameBytes += file.path.size();
        }
    }
    const NameTree::Entry first = NameTree::Entry(found.names.size());
    NamedFiles files(found.names, first);
    files.items.reserve(size_t(count));
    found.names.reserveMore(count, nameBytes);
    while (!shards.empty()) {
        shards.front().each([&](const ListingShard::File& file, std::string_view name) {
            if (kept(file.size)) {
                found.names.add(file.folder, name);
                files.items.push_back({file.size, file.allocated, file.date});
            }
        });
        shards.pop_front();
    }
    for (const Listing::RootFile& file : listing.roots()) {
        if (kept(file.size)) {
            found.names.add(NameTree::none, file.path);
            files.items.push_back({file.size, file.allocated, file.date});
        }
    }

    found.groups = search(files, measure, isCancelled);
    if (isCancelled && isCancelled()) {
        found.cancelled = true;
        found.groups.clear();
        return found;
    }
    for (IndexGroup& group : found.groups) {
        for (int& member : group.members)
            member += first;
    }
    return found;
}

QList<DuplicateGroup> find(const QList<LargeFile>& files, const Measurements& measure)
{
    QList<Weighed> weighed;
    weighed.reserve(files.size());
    for (const LargeFile& file : files)
        weighed.append({file.url.toLocalFile(), file.bytes, std::nullopt, dateOf(file).toMSecsSinceEpoch(), file.listed});
    QList<DuplicateGroup> groups;
    for (const IndexGroup& found : findAmong(weighed, measure)) {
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

std::optional<DuplicateGroup> DuplicateGroup::without(const QSet<QUrl>& gone) const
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
    if (kept.files.size() < 2)
        return std::nullopt;
    QList<int> extras;
    for (int i = 1; i < kept.files.size(); ++i)
        extras << i;
    kept.freeableBytes = kept.freedBy(extras);
    return kept;
}

} // namespace sprylo
