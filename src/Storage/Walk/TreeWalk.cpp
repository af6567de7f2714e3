#include "Storage/Walk/TreeWalk.h"

#include "Platform/FolderHandle.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sprylo {

namespace {

// Helper threads of every walk of the process together stay within the
// machine's threads; a walk's own thread always works too, so when others
// hold the helpers a walk only goes slower. Plain threads: they need no
// descriptor to start (a Qt thread's event loop does), so a walk still runs
// when the process has none to spare.
std::atomic<int> g_helpersAlive {0};

int takeHelpers(int wanted)
{
    const int most = std::max(1, QThread::idealThreadCount());
    int alive = g_helpersAlive.load();
    while (true) {
        const int granted = std::max(0, std::min(wanted, most - alive));
        if (granted == 0 || g_helpersAlive.compare_exchange_weak(alive, alive + granted))
            return granted;
    }
}

struct Node {
    Node* parent = nullptr;
    std::string name;      // a root's: its whole path
    size_t pathLength = 0; // of its path as the walk spells it
    size_t childBase = 0;  // where a child's "/name" begins (0 below "/")
    int root = 0;
    int level = 0;
    uint32_t flags = 0;
    FileIdentity listed;   // as its parent listed it (a root: as the caller did, or none)
    FileIdentity identity; // as it was opened
    uint64_t ownBytes = 0;
    int64_t ownFiles = 0;
    uint64_t totalBytes = 0; // filled at the end, when totals are kept
    int64_t totalFiles = 0;
    qsizetype index = -1; // its place among the kept totals
    bool entered = false;
    bool deferred = false; // a mount whose turn came after the rest of the walk
    // The folder's descriptor, kept open while subfolders of it still wait
    // to be opened from it; guarded by the job's anchor lock.
    int anchor = -1;
    int waiting = 0;      // subfolders not yet opened
    int borrowers = 0;    // threads opening a subfolder from it right now
    bool dropped = false; // to be closed as soon as no thread uses it
};

// Descriptors kept open for subfolders, by every walk of the process
// together: a few per thread, so that the rest of the program always has
// descriptors to spare.
std::atomic<int> g_anchorsKept {0};

int anchorLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    constexpr int most = 128;
    if (limit.rlim_cur == RLIM_INFINITY)
        return most;
    return int(std::min<rlim_t>(most, limit.rlim_cur / 8));
}

constexpr int readFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int passFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A root's status as lstat(2) gives it, and its identity, also for a path
// longer than the kernel takes at once.
bool statRoot(const std::string& path, struct stat& st, FileIdentity& identity)
{
    if (const auto read = FileIdentity::read(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, &st)) {
        identity = *read;
        return true;
    }
    if (errno != ENAMETOOLONG)
        return false;
    const int fd = FolderHandle::openDeep(QByteArray::fromStdString(path), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto read = FileIdentity::ofDescriptor(fd, &st);
    ::close(fd);
    if (read)
        identity = *read;
    return bool(read);
}

// A thread's spelling of the path of a folder. Moving it to another folder
// costs the names between the two; a thread mostly takes the folders it
// listed itself, next to the one before, so a path costs about its own name.
struct Cursor {
    std::string text;
    const Node* at = nullptr;
    std::vector<const Node*> down;

    const std::string& moveTo(const Node* target)
    {
        if (target == at)
            return text;
        down.clear();
        const Node* from = target;
        const Node* up = at;
        while (from && (!up || from->level > up->level)) {
            down.push_back(from);
            from = from->parent;
        }
        while (up && from && up->level > from->level)
            up = up->parent;
        while (from != up) {
            if (from) {
                down.push_back(from);
                from = from->parent;
            }
            up = up ? up->parent : nullptr;
        }
        text.resize(from ? from->pathLength : 0);
        for (auto it = down.rbegin(); it != down.rend(); ++it) {
            const Node* node = *it;
            if (!node->parent) {
                text = node->name;
                continue;
            }
            text.resize(node->parent->childBase);
            text += '/';
            text += node->name;
        }
        at = target;
        return text;
    }
};

// What one walking thread keeps between folders.
struct Worker {
    Cursor cursor;
    std::vector<Node*> chain;
    std::vector<char> entries = std::vector<char>(32 * 1024);
};

struct Job {
    const TreeWalk::Options* options = nullptr;
    std::vector<uint64_t> rootDevices;
    std::vector<int> rootGroups;
    std::unique_ptr<std::atomic<uint64_t>[]> rootBytes;
    std::unique_ptr<std::atomic<int64_t>[]> rootFiles;
    std::unique_ptr<std::atomic<uint64_t>[]> rootFolderBytes;
    std::unique_ptr<std::atomic<int64_t>[]> groupPending;
    std::unique_ptr<std::atomic<int64_t>[]> rootPending;
    std::unordered_set<std::string> skipping;
    size_t longestSkipped = 0;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Node> nodes; // stable addresses; guarded by lock when growing
    std::vector<Node*> stack;
    // Mounts of the walk's own file system (bind mounts) met while each
    // folder is entered once: walked after everything else, so a folder
    // bound in from elsewhere in the tree counts at its own place.
    std::vector<Node*> deferred;
    int active = 0;
    std::atomic<bool> cancelled {false};
    std::atomic<int64_t> unmeasured {0};

    // Descriptors the walk holds; a thread that finds none left waits for one.
    std::mutex descriptorLock;
    std::condition_variable descriptorFreed;
    int descriptorsHeld = 0;
    uint64_t descriptorsReleased = 0; // how many the walk has given back so far

    // Folders whose descriptors are kept for their subfolders.
    std::mutex anchorLock;
    std::unordered_set<Node*> anchored;
    int anchorsKept = 0;
    int anchorsAllowed = 0;
    bool descriptorsScarce = false; // once short of descriptors, the walk keeps none

    // Folders entered so far, when each is to be entered once.
    static constexpr size_t shardCount = 64;
    struct IdentityHash {
        size_t operator()(const FileIdentity& id) const { return size_t(id.inode * 0x9E3779B97F4A7C15ull ^ id.device); }
    };
    struct Shard {
        std::mutex lock;
        std::unordered_set<FileIdentity, IdentityHash> identities;
    };
    std::unique_ptr<Shard[]> seen;
    // Files with several names, each with where its names were met so far:
    // the smallest folder holding them all (while they lie below one root),
    // else whether they span roots and groups. A file with one name is never
    // looked up.
    struct SharedFile {
        uint64_t links = 0;
        uint64_t met = 0;
        uint64_t bytes = 0;
        Node* folder = nullptr; // the smallest folder holding every name met; none for a root that is the file
        int root = -1;          // the root of the first name met
        bool acrossRoots = false;
        bool acrossGroups = false;
        bool counted = false; // in its root's total, once its last name was met there
    };
    struct SharedShard {
        std::mutex lock;
        std::unordered_map<FileIdentity, SharedFile, IdentityHash> files;
    };
    std::unique_ptr<SharedShard[]> shared = std::make_unique<SharedShard[]>(shardCount);

    bool isCancelled()
    {
        if (cancelled.load(std::memory_order_relaxed))
            return true;
        if (options->isCancelled && options->isCancelled()) {
            cancelled.store(true, std::memory_order_relaxed);
            return true;
        }
        return false;
    }

    void finishedInGroup(int root)
    {
        // A root is done before its group: what the root holds is final once
        // its last folder was read (a file whose names all lie below it was
        // counted as its last name was met).
        if (rootPending[size_t(root)].fetch_sub(1, std::memory_order_acq_rel) == 1 && options->rootDone)
            options->rootDone(root, rootBytes[size_t(root)].load(), rootFiles[size_t(root)].load());
        const int group = rootGroups[size_t(root)];
        if (groupPending[size_t(group)].fetch_sub(1, std::memory_order_acq_rel) == 1 && options->groupDone)
            options->groupDone(group);
    }

    void addToGroup(int root, int64_t count)
    {
        rootPending[size_t(root)].fetch_add(count, std::memory_order_relaxed);
        groupPending[size_t(rootGroups[size_t(root)])].fetch_add(count, std::memory_order_relaxed);
    }

    // Whether this is the first time the walk meets the folder.
    bool firstVisit(const FileIdentity& id)
    {
        Shard& shard = seen[IdentityHash()(id) % shardCount];
        std::lock_guard<std::mutex> guard(shard.lock);
        return shard.identities.insert(id).second;
    }

    // The smallest folder that holds both, or none when they lie below different roots.
    static Node* commonFolder(Node* a, Node* b)
    {
        while (a && b && a != b) {
            if (a->level > b->level) {
                a = a->parent;
            } else if (b->level > a->level) {
                b = b->parent;
            } else {
                a = a->parent;
                b = b->parent;
            }
        }
        return a == b ? a : nullptr;
    }

    // A file whose names were all met below one root counts in that root
    // at once, so that the root's total is whole when its walk ends.
    void countOnceAllMet(SharedFile& file)
    {
        if (file.counted || file.met < file.links)
            return;
        file.counted = true;
        rootBytes[size_t(file.root)].fetch_add(file.bytes, std::memory_order_relaxed);
        rootFiles[size_t(file.root)].fetch_add(1, std::memory_order_relaxed);
    }

    // One name of a file with several was met in `folder` (none: the root is the file).
    void metSharedName(const FileIdentity& id, uint64_t links, uint64_t bytes, Node* folder, int root)
    {
        SharedShard& shard = shared[IdentityHash()(id) % shardCount];
        std::lock_guard<std::mutex> guard(shard.lock);
        const auto [it, first] = shard.files.try_emplace(id);
        SharedFile& file = it->second;
        file.links = std::max(file.links, links);
        ++file.met;
        if (first) {
            file.bytes = bytes;
            file.folder = folder;
            file.root = root;
            countOnceAllMet(file);
            return;
        }
        if (!file.acrossRoots && root == file.root) {
            file.folder = commonFolder(file.folder, folder);
            countOnceAllMet(file);
            return;
        }
        file.acrossRoots = true;
        file.folder = nullptr;
        file.acrossGroups = file.acrossGroups || rootGroups[size_t(root)] != rootGroups[size_t(file.root)];
    }

    void released()
    {
        std::lock_guard<std::mutex> guard(descriptorLock);
        --descriptorsHeld;
        ++descriptorsReleased;
        descriptorFreed.notify_one();
    }

    // With the anchor lock held.
    void closeAnchor(Node* node)
    {
        ::close(node->anchor);
        node->anchor = -1;
        anchored.erase(node);
        --anchorsKept;
        g_anchorsKept.fetch_sub(1, std::memory_order_relaxed);
        released();
    }

    // Keeps a folder's descriptor for its subfolders, when descriptors are
    // to spare; a folder whose subfolders lie deeper than a path can reach
    // comes first.
    bool keepAnchor(Node* node, int fd, int subfolders)
    {
        const bool deep = node->childBase + 1 + NAME_MAX >= PATH_MAX;
        std::lock_guard<std::mutex> guard(anchorLock);
        if (descriptorsScarce || g_anchorsKept.load(std::memory_order_relaxed) >= (deep ? anchorsAllowed : anchorsAllowed / 2))
            return false;
        node->anchor = fd;
        node->waiting = subfolders;
        anchored.insert(node);
        ++anchorsKept;
        g_anchorsKept.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    int borrowAnchor(Node* node)
    {
        std::lock_guard<std::mutex> guard(anchorLock);
        if (node->anchor < 0)
            return -1;
        ++node->borrowers;
        return node->anchor;
    }

    void giveBackAnchor(Node* node)
    {
        std::lock_guard<std::mutex> guard(anchorLock);
        if (--node->borrowers == 0 && (node->waiting <= 0 || node->dropped) && node->anchor >= 0)
            closeAnchor(node);
    }

    // A subfolder was opened (or passed over): its parent waits for one less.
    void leftParent(Node* node)
    {
        Node* parent = node->parent;
        if (!parent)
            return;
        std::lock_guard<std::mutex> guard(anchorLock);
        if (--parent->waiting <= 0 && parent->borrowers == 0 && parent->anchor >= 0)
            closeAnchor(parent);
    }

    // Out of descriptors: every kept one is given back, and no more are kept.
    void dropAnchors()
    {
        std::lock_guard<std::mutex> guard(anchorLock);
        descriptorsScarce = true;
        const std::vector<Node*> kept(anchored.begin(), anchored.end());
        for (Node* node : kept) {
            node->dropped = true;
            if (node->borrowers == 0)
                closeAnchor(node);
        }
    }

    // Opens a folder from its parent's kept descriptor, else by its path;
    // one deeper than the kernel takes a path is reached name by name from
    // the nearest folder above that is kept open or whose path it takes.
    int openOnce(Node* node, Worker& worker)
    {
        Node* parent = node->parent;
        if (!parent)
            return FolderHandle::openDeep(QByteArray::fromStdString(node->name), readFlags);
        if (const int from = borrowAnchor(parent); from >= 0) {
            const int fd = ::openat(from, node->name.c_str(), readFlags);
            const int error = errno;
            giveBackAnchor(parent);
            errno = error;
            return fd;
        }
        if (node->pathLength < PATH_MAX)
            return ::open(worker.cursor.moveTo(node).c_str(), readFlags);
        std::vector<Node*>& chain = worker.chain;
        chain.clear();
        Node* borrowed = nullptr;
        int fd = -1;
        for (Node* below = node;; below = below->parent) {
            chain.push_back(below);
            Node* up = below->parent;
            if (!up) {
                // The root itself lies deeper than a path reaches.
                chain.pop_back();
                fd = FolderHandle::openDeep(QByteArray::fromStdString(below->name), passFlags);
                break;
            }
            if ((fd = borrowAnchor(up)) >= 0) {
                borrowed = up;
                break;
            }
            if (up->pathLength < PATH_MAX) {
                fd = ::open(worker.cursor.moveTo(up).c_str(), passFlags);
                break;
            }
        }
        bool own = borrowed == nullptr;
        for (size_t i = chain.size(); i-- > 0 && fd >= 0;) {
            const int next = ::openat(fd, chain[i]->name.c_str(), i == 0 ? readFlags : passFlags);
            const int error = errno;
            if (own)
                ::close(fd);
            own = true;
            errno = error;
            fd = next;
        }
        if (borrowed) {
            const int error = errno;
            giveBackAnchor(borrowed);
            errno = error;
        }
        return fd;
    }

    // Opens a folder, waiting for a descriptor when the process has none to
    // spare: the walk's own come back as its other threads finish a folder.
    // It gives the folder up only when none of the walk's own was out or
    // came back while it tried, a few times over: then only the rest of the
    // program holds them.
    int openFolder(Node* node, Worker& worker)
    {
        int heldElsewhere = 0;
        for (;;) {
            // Counted from before the open, so that an open under way in
            // another thread is never taken for the rest of the program's.
            uint64_t releasedBefore = 0;
            {
                std::lock_guard<std::mutex> guard(descriptorLock);
                ++descriptorsHeld;
                releasedBefore = descriptorsReleased;
            }
            const int fd = openOnce(node, worker);
            if (fd >= 0)
                return fd;
            const int error = errno;
            {
                std::lock_guard<std::mutex> guard(descriptorLock);
                --descriptorsHeld; // none was taken
            }
            errno = error;
            if ((error != EMFILE && error != ENFILE) || isCancelled())
                return -1;
            dropAnchors();
            std::unique_lock<std::mutex> guard(descriptorLock);
            if (descriptorsHeld > 0) {
                heldElsewhere = 0;
                descriptorFreed.wait_for(guard, std::chrono::milliseconds(50));
            } else if (descriptorsReleased == releasedBefore) {
                if (++heldElsewhere >= 20) {
                    errno = error;
                    return -1;
                }
                descriptorFreed.wait_for(guard, std::chrono::milliseconds(10));
            }
            // else one came back while this open failed: at once again.
        }
    }

    // The open folder's device and inode, and whether a mount begins there
    // (`knownMount`: the kernel says so; `mountRoot`: it does, or cannot tell).
    static bool identify(int fd, Node* node, bool& mountRoot, bool& knownMount, uint64_t& blocks)
    {
        struct statx id {};
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME | STATX_BLOCKS, &id) == 0) {
            node->identity = FileIdentity::fromStatx(id, fd, "", AT_EMPTY_PATH);
            blocks = (id.stx_mask & STATX_BLOCKS) ? uint64_t(id.stx_blocks) * 512u : 0;
            knownMount = (id.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (id.stx_attributes & STATX_ATTR_MOUNT_ROOT);
            mountRoot = !(id.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) || knownMount;
            return true;
        }
        if (errno != ENOSYS)
            return false;
        struct stat st {};
        const std::optional<FileIdentity> read = FileIdentity::ofDescriptor(fd, &st);
        if (!read)
            return false;
        node->identity = *read;
        blocks = st.st_blocks > 0 ? uint64_t(st.st_blocks) * 512u : 0;
        return true;
    }

    void closeFolder(int fd)
    {
        ::close(fd);
        released();
    }

    // What one pass over a folder's entries found beside its subfolders.
    struct Listing {
        uint64_t bytes = 0;
        int64_t files = 0;
        bool readFailed = false;
    };

    // Reads the entries of the open folder: its files are counted (and told
    // to the file callback), its subfolders that the walk enters are made
    // into nodes in `children`. Stops early when the walk is cancelled.
    Listing readEntries(Node* node, int fd, std::vector<Node*>& children, Worker& worker)
    {
        Cursor& cursor = worker.cursor;
        bool spelled = false; // whether the cursor is at this folder
        const auto here = [&]() -> std::string& {
            if (!spelled) {
                cursor.moveTo(node);
                spelled = true;
            }
            return cursor.text;
        };
        int sinceCheck = 0;
        Listing listing;
        // An entry that can no longer be found was removed meanwhile; one
        // that cannot be looked at (a folder readable but not searchable)
        // leaves the folder partly measured, which the result says.
        FileIdentity entryIdentity;
        const auto examine = [&](const char* name, struct stat& fileStat) {
            if (const auto read = FileIdentity::read(fd, name, AT_SYMLINK_NOFOLLOW, &fileStat)) {
                entryIdentity = *read;
                return true;
            }
            if (errno != ENOENT)
                listing.readFailed = true;
            return false;
        };
        bool stopped = false;
        while (!stopped) {
            const ssize_t got = ::getdents64(fd, worker.entries.data(), worker.entries.size());
            if (got <= 0) {
                listing.readFailed = listing.readFailed || got < 0;
                break;
            }
            for (ssize_t offset = 0; offset < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(worker.entries.data() + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                if (++sinceCheck == 256) {
                    sinceCheck = 0;
                    if (isCancelled()) {
                        stopped = true;
                        break;
                    }
                }
                unsigned char type = entry->d_type;
                struct stat fileStat {};
                bool haveStat = false;
                if (type == DT_UNKNOWN) {
                    if (!examine(name, fileStat))
                        continue;
                    haveStat = true;
                    type = S_ISDIR(fileStat.st_mode) ? DT_DIR : S_ISREG(fileStat.st_mode) ? DT_REG : DT_LNK;
                }
                if (type == DT_DIR) {
                    const size_t nameLength = std::strlen(name);
                    const size_t childLength = node->childBase + 1 + nameLength;
                    // The child's path, spelled only for those who read it.
                    const bool mayBeSkipped = !skipping.empty() && childLength <= longestSkipped;
                    const bool spell = mayBeSkipped || options->folder;
                    if (spell) {
                        std::string& path = here();
                        path.resize(node->childBase);
                        path += '/';
                        path.append(name, nameLength);
                    }
                    const auto restore = [&] {
                        if (spell)
                            cursor.text.resize(node->pathLength);
                    };
                    if (mayBeSkipped && skipping.count(cursor.text)) {
                        restore();
                        continue;
                    }
                    // Who it is, so that the folder opened later is this one.
                    if ((!haveStat && !examine(name, fileStat)) || !S_ISDIR(fileStat.st_mode)) {
                        restore();
                        continue;
                    }
                    TreeWalk::Decision decision {true, node->flags};
                    if (options->folder)
                        decision = options->folder(TreeWalk::Folder {
                            node->root, node->level + 1, node->flags, cursor.text, std::string_view(name, nameLength),
                            int64_t(fileStat.st_mtim.tv_sec), fileStat.st_blocks > 0 ? uint64_t(fileStat.st_blocks) * 512u : 0});
                    restore();
                    // Another file system mounted inside the tree is not entered.
                    if (!decision.enter || uint64_t(fileStat.st_dev) != rootDevices[size_t(node->root)])
                        continue;
                    Node* child = nullptr;
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        nodes.emplace_back();
                        child = &nodes.back();
                    }
                    child->parent = node;
                    child->root = node->root;
                    child->level = node->level + 1;
                    child->flags = decision.flags;
                    child->name.assign(name, nameLength);
                    child->pathLength = childLength;
                    child->childBase = childLength;
                    child->listed = entryIdentity;
                    children.push_back(child);
                } else if (type == DT_REG) {
                    if (!haveStat && !examine(name, fileStat))
                        continue;
                    if (!S_ISREG(fileStat.st_mode))
                        continue;
                    const uint64_t allocated = fileStat.st_blocks > 0 ? uint64_t(fileStat.st_blocks) * 512u : 0;
                    const uint64_t links = uint64_t(fileStat.st_nlink);
                    if (links > 1) {
                        metSharedName(entryIdentity, links, allocated, node, node->root);
                    } else {
                        listing.bytes += allocated;
                        ++listing.files;
                    }
                    if (options->file)
                        options->file(TreeWalk::File {node->root, node->level + 1, node->flags, here(), name, allocated,
                                                      uint64_t(fileStat.st_size), int64_t(fileStat.st_mtim.tv_sec),
                                                      int64_t(fileStat.st_mtim.tv_nsec), entryIdentity, links});
                }
            }
        }
        return listing;
    }

    // Reads one folder; its subfolders come back in `children`. False when
    // the folder waits for its turn at the end of the walk.
    bool process(Node* node, std::vector<Node*>& children, Worker& worker)
    {
        const int fd = isCancelled() ? -1 : openFolder(node, worker);
        const int openError = errno;
        if (!node->deferred)
            leftParent(node);
        if (fd < 0) {
            if (openError != ENOENT && !isCancelled())
                unmeasured.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        bool mountRoot = true; // unknown: taken as one
        bool knownMount = false;
        uint64_t blocks = 0; // the folder's own
        if (!identify(fd, node, mountRoot, knownMount, blocks)) {
            closeFolder(fd);
            unmeasured.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        // Not the folder its parent (or the caller) listed: it was replaced while the walk ran.
        if ((node->parent || node->listed.inode != 0) && node->identity != node->listed) {
            closeFolder(fd);
            unmeasured.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        // A bind mount of a folder that lies elsewhere in the tree waits, so
        // that the folder is counted at its own place, not at the mount's.
        if (seen && knownMount && !node->deferred && node->identity.device == rootDevices[size_t(node->root)]) {
            closeFolder(fd);
            node->deferred = true;
            std::lock_guard<std::mutex> guard(lock);
            deferred.push_back(node);
            return false;
        }
        // Only a mount (a bind mount of a folder above) can be met again below
        // itself: other folders need no look at their ancestors.
        bool loop = false;
        for (Node* up = node->parent; mountRoot && up && !loop; up = up->parent)
            loop = up->identity == node->identity;
        if (!loop && seen)
            loop = !firstVisit(node->identity);
        // Another file system mounted inside the tree is not entered.
        if (loop || (node->parent && node->identity.device != rootDevices[size_t(node->root)])) {
            closeFolder(fd);
            return true;
        }
        node->entered = true;
        const Listing listing = readEntries(node, fd, children, worker);
        if (listing.readFailed)
            unmeasured.fetch_add(1, std::memory_order_relaxed); // part of the folder is missing
        if (children.empty() || !keepAnchor(node, fd, int(children.size())))
            closeFolder(fd);
        node->ownBytes = listing.bytes + blocks;
        node->ownFiles = listing.files;
        rootBytes[size_t(node->root)].fetch_add(node->ownBytes, std::memory_order_relaxed);
        rootFolderBytes[size_t(node->root)].fetch_add(blocks, std::memory_order_relaxed);
        rootFiles[size_t(node->root)].fetch_add(listing.files, std::memory_order_relaxed);
        if (options->folderDone)
            options->folderDone(node->root, node->ownBytes, listing.files);
        return true;
    }

    // Takes folders from the stack until the whole walk is done.
    void work()
    {
        Worker worker;
        std::vector<Node*> children;
        std::unique_lock<std::mutex> guard(lock);
        while (true) {
            while (stack.empty() && active > 0)
                changed.wait(guard);
            if (stack.empty()) {
                if (deferred.empty())
                    break;
                // Everything else is walked: the mounts that waited take their turn.
                stack.assign(deferred.rbegin(), deferred.rend());
                deferred.clear();
                changed.notify_all();
            }
            Node* node = stack.back();
            stack.pop_back();
            ++active;
            guard.unlock();

            children.clear();
            if (process(node, children, worker)) {
                if (!children.empty())
                    addToGroup(node->root, int64_t(children.size()));
                finishedInGroup(node->root);
            }

            guard.lock();
            --active;
            stack.insert(stack.end(), children.rbegin(), children.rend());
            // This thread takes the first child itself: only the others are
            // worth waking a thread for (a chain of single folders wakes none).
            if (active == 0 && stack.empty()) {
                changed.notify_all();
            } else if (children.size() > 8) {
                changed.notify_all();
            } else {
                for (size_t more = 1; more < children.size(); ++more)
                    changed.notify_one();
            }
        }
    }
};

} // namespace

TreeWalk::Result TreeWalk::run(const QList<Root>& roots, const Options& options)
{
    auto job = std::make_shared<Job>();
    job->options = &options;
    const size_t rootCount = size_t(roots.size());
    int groups = std::max(1, options.groupCount);
    for (const Root& root : roots)
        groups = std::max(groups, root.group + 1);
    job->rootDevices.assign(rootCount, 0);
    job->rootGroups.resize(rootCount);
    job->rootBytes.reset(new std::atomic<uint64_t>[rootCount ? rootCount : 1]);
    job->rootFiles.reset(new std::atomic<int64_t>[rootCount ? rootCount : 1]);
    job->rootFolderBytes.reset(new std::atomic<uint64_t>[rootCount ? rootCount : 1]);
    job->groupPending.reset(new std::atomic<int64_t>[size_t(groups)]);
    job->rootPending.reset(new std::atomic<int64_t>[rootCount ? rootCount : 1]);
    for (size_t i = 0; i < rootCount; ++i) {
        job->rootBytes[i] = 0;
        job->rootFiles[i] = 0;
        job->rootFolderBytes[i] = 0;
        job->rootPending[i] = 0;
    }
    for (int g = 0; g < groups; ++g)
        job->groupPending[size_t(g)] = 0;
    for (const QString& path : options.skipping) {
        const std::string& skipped = *job->skipping.insert(QFile::encodeName(path).toStdString()).first;
        job->longestSkipped = std::max(job->longestSkipped, skipped.size());
    }
    job->anchorsAllowed = anchorLimit();
    if (options.eachFolderOnce) {
        job->seen.reset(new Job::Shard[Job::shardCount]);
        for (const FileIdentity& folder : options.countedElsewhere)
            job->firstVisit(folder);
    }

    std::vector<bool> groupHasFolders(size_t(groups), false);
    for (size_t i = 0; i < rootCount && !job->isCancelled(); ++i) {
        const Root& root = roots.at(qsizetype(i));
        job->rootGroups[i] = root.group;
        const std::string path = (root.native.isEmpty() ? QFile::encodeName(root.path) : root.native).toStdString();
        struct stat st {};
        FileIdentity rootIdentity;
        if (path.empty() || !statRoot(path, st, rootIdentity))
            continue;
        if (root.device != 0 && uint64_t(st.st_dev) != root.device)
            continue;
        if (root.listed.inode != 0 && rootIdentity != root.listed) {
            job->unmeasured.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        job->rootDevices[i] = uint64_t(st.st_dev);
        const size_t slash = path.find_last_of('/');
        const std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                                 : std::string_view(path).substr(slash + 1);
        if (S_ISREG(st.st_mode)) {
            const uint64_t allocated = st.st_blocks > 0 ? uint64_t(st.st_blocks) * 512u : 0;
            const uint64_t links = uint64_t(st.st_nlink);
            if (links > 1) {
                job->metSharedName(rootIdentity, links, allocated, nullptr, int(i));
            } else {
                job->rootBytes[i] += allocated;
                job->rootFiles[i] += 1;
                if (options.folderDone)
                    options.folderDone(int(i), allocated, 1);
            }
            if (options.file) {
                const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
                options.file(File {int(i), 0, root.flags, folder, name, allocated, uint64_t(st.st_size),
                                   int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec), rootIdentity, links});
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            continue;
        Decision decision {true, root.flags};
        if (options.folder)
            decision = options.folder(Folder {int(i), 0, root.flags, path, name, int64_t(st.st_mtim.tv_sec),
                                              st.st_blocks > 0 ? uint64_t(st.st_blocks) * 512u : 0});
        if (!decision.enter)
            continue;
        job->nodes.emplace_back();
        Node& node = job->nodes.back();
        node.root = int(i);
        node.flags = decision.flags;
        node.name = path;
        node.listed = root.listed;
        node.pathLength = path.size();
        node.childBase = path == "/" ? 0 : path.size();
        job->stack.push_back(&node);
        job->groupPending[size_t(root.group)] += 1;
        job->rootPending[i] += 1;
        groupHasFolders[size_t(root.group)] = true;
    }
    // Roots and groups with nothing to walk are done at once.
    for (size_t i = 0; i < rootCount && options.rootDone; ++i) {
        if (job->rootPending[i].load() == 0)
            options.rootDone(int(i), job->rootBytes[i].load(), job->rootFiles[i].load());
    }
    for (int g = 0; g < groups; ++g) {
        if (!groupHasFolders[size_t(g)] && options.groupDone)
            options.groupDone(g);
    }
    std::reverse(job->stack.begin(), job->stack.end()); // the first root is taken first

    const int threads = options.threads > 0 ? options.threads : std::max(1, QThread::idealThreadCount());
    const int helpers = job->stack.empty() ? 0 : takeHelpers(threads - 1);
    std::vector<std::thread> helping;
    helping.reserve(size_t(helpers));
    for (int h = 0; h < helpers; ++h) {
        try {
            helping.emplace_back([job] { job->work(); });
        } catch (const std::system_error&) {
            g_helpersAlive.fetch_sub(1); // no thread to be had: the walk goes on with fewer
        }
    }
    job->work();
    for (std::thread& helper : helping)
        helper.join();
    g_helpersAlive.fetch_sub(int(helping.size()));
    {
        std::lock_guard<std::mutex> guard(job->anchorLock);
        while (!job->anchored.empty())
            job->closeAnchor(*job->anchored.begin());
    }

    Result result;
    result.cancelled = job->cancelled.load();
    result.unmeasuredFolders = job->unmeasured.load();
    result.groupSharedBytes.fill(0, groups);
    result.groupSharedFiles.fill(0, groups);
    // Each file with several names counts once: in the smallest folder that
    // holds all its names, else shared by its roots, else nowhere.
    for (size_t s = 0; s < Job::shardCount; ++s) {
        for (const auto& [identity, file] : job->shared[s].files) {
            if (file.counted) {
                // In its root's total already; in the smallest folder's own.
                if (file.folder) {
                    file.folder->ownBytes += file.bytes;
                    file.folder->ownFiles += 1;
                }
            } else if (file.met < file.links) {
                result.namedOutsideBytes += file.bytes;
            } else if (!file.acrossGroups) {
                const int group = job->rootGroups[size_t(file.root)];
                result.groupSharedBytes[group] += file.bytes;
                result.groupSharedFiles[group] += 1;
            } else {
                result.sharedAcrossGroupsBytes += file.bytes;
                result.sharedAcrossGroupsFiles += 1;
            }
        }
    }
    for (size_t i = 0; i < rootCount; ++i) {
        result.rootBytes.append(job->rootBytes[i].load());
        result.rootFiles.append(job->rootFiles[i].load());
        result.rootFolderBytes.append(job->rootFolderBytes[i].load());
    }
    if (options.keepFolderTotals && !result.cancelled) {
        for (auto it = job->nodes.rbegin(); it != job->nodes.rend(); ++it) {
            it->totalBytes += it->ownBytes;
            it->totalFiles += it->ownFiles;
            if (it->parent && it->entered) {
                it->parent->totalBytes += it->totalBytes;
                it->parent->totalFiles += it->totalFiles;
            }
        }
        result.folders.reserve(qsizetype(job->nodes.size()));
        qsizetype kept = 0;
        for (Node& node : job->nodes) {
            if (!node.entered)
                continue;
            node.index = kept++;
            result.folders.append({node.parent ? node.parent->index : -1, QFile::decodeName(QByteArray::fromStdString(node.name)),
                                   node.totalBytes, node.totalFiles, true, node.identity});
        }
    }
    return result;
}

QString TreeWalk::FolderTotals::path(qsizetype i) const
{
    QStringList names;
    for (qsizetype at = i; at >= 0; at = m_entries.at(at).parent)
        names.append(m_entries.at(at).name);
    QString path = names.takeLast();
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        if (path != QLatin1String("/"))
            path += QLatin1Char('/');
        path += *it;
    }
    return path;
}

void TreeWalk::FolderTotals::markHolders(const QStringList& paths)
{
    // For each folder, the paths it still lies on the way to, and how many
    // of their names it has passed.
    std::vector<QStringList> names;
    for (const QString& path : paths)
        names.push_back(QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts));
    std::vector<std::vector<std::pair<size_t, qsizetype>>> onTheWay(size_t(m_entries.size()));
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        auto& here = onTheWay[size_t(i)];
        if (entry.parent < 0) {
            const QStringList own = QDir::cleanPath(entry.name).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            for (size_t p = 0; p < names.size(); ++p) {
                if (names[p].size() > own.size() && names[p].mid(0, own.size()) == own)
                    here.emplace_back(p, own.size());
            }
        } else {
            for (const auto& [p, passed] : onTheWay[size_t(entry.parent)]) {
                if (names[p].size() > passed + 1 && names[p].at(passed) == entry.name)
                    here.emplace_back(p, passed + 1);
            }
        }
        if (!here.empty())
            entry.whole = false;
    }
}

uint64_t TreeWalk::Result::totalBytes() const
{
    uint64_t total = sharedAcrossGroupsBytes;
    for (const uint64_t bytes : rootBytes)
        total += bytes;
    for (const uint64_t bytes : groupSharedBytes)
        total += bytes;
    return total;
}

int64_t TreeWalk::Result::totalFiles() const
{
    int64_t total = sharedAcrossGroupsFiles;
    for (const int64_t files : rootFiles)
        total += files;
    for (const int64_t files : groupSharedFiles)
        total += files;
    return total;
}

uint64_t TreeWalk::allocatedSize(const QString& root, const QSet<QString>& skipping, const std::function<bool()>& isCancelled)
{
    Options options;
    options.skipping = skipping;
    options.isCancelled = isCancelled;
    return run({Root {root}}, options).rootBytes.value(0);
}

} // namespace sprylo
