#include "Storage/TreeWalk.h"

#include <QFile>
#include <QThread>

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
#include <sys/stat.h>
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
    int root = 0;
    int level = 0;
    uint32_t flags = 0;
    std::string path;
    size_t nameAt = 0;         // where its own name begins in `path`
    uint64_t listedDevice = 0; // as its parent listed it (0 for a root)
    uint64_t listedInode = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t ownBytes = 0;
    int64_t ownFiles = 0;
    uint64_t totalBytes = 0; // filled at the end, when totals are kept
    int64_t totalFiles = 0;
    bool entered = false;
};

struct Job {
    const TreeWalk::Options* options = nullptr;
    std::vector<uint64_t> rootDevices;
    std::vector<int> rootGroups;
    std::unique_ptr<std::atomic<uint64_t>[]> rootBytes;
    std::unique_ptr<std::atomic<int64_t>[]> rootFiles;
    std::unique_ptr<std::atomic<int64_t>[]> groupPending;
    std::unordered_set<std::string> skipping;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Node> nodes; // stable addresses; guarded by lock when growing
    std::vector<Node*> stack;
    int active = 0;
    std::atomic<bool> cancelled {false};
    std::atomic<int64_t> unmeasured {0};

    // Descriptors the walk holds; a thread that finds none left waits for one.
    std::mutex descriptorLock;
    std::condition_variable descriptorFreed;
    int descriptorsHeld = 0;

    // Folders entered so far, when each is to be entered once.
    static constexpr size_t shardCount = 64;
    struct FolderId {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const FolderId&) const = default;
    };
    struct FolderIdHash {
        size_t operator()(const FolderId& id) const { return size_t(id.inode * 0x9E3779B97F4A7C15ull ^ id.device); }
    };
    struct Shard {
        std::mutex lock;
        std::unordered_set<FolderId, FolderIdHash> folders;
    };
    std::unique_ptr<Shard[]> seen;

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
        const int group = rootGroups[size_t(root)];
        if (groupPending[size_t(group)].fetch_sub(1, std::memory_order_acq_rel) == 1 && options->groupDone)
            options->groupDone(group);
    }

    void addToGroup(int root, int64_t count)
    {
        groupPending[size_t(rootGroups[size_t(root)])].fetch_add(count, std::memory_order_relaxed);
    }

    // Whether this is the first time the walk meets the folder.
    bool firstVisit(uint64_t device, uint64_t inode)
    {
        const FolderId id {device, inode};
        Shard& shard = seen[FolderIdHash()(id) % shardCount];
        std::lock_guard<std::mutex> guard(shard.lock);
        return shard.folders.insert(id).second;
    }

    void released()
    {
        std::lock_guard<std::mutex> guard(descriptorLock);
        --descriptorsHeld;
        descriptorFreed.notify_one();
    }

    // Opens a folder by its path; one deeper than the kernel takes a path is
    // reached name by name from the nearest folder above whose path it takes.
    static int openOnce(const Node* node)
    {
        constexpr int readFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        constexpr int passFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        if (node->path.size() < PATH_MAX)
            return ::open(node->path.c_str(), readFlags);
        std::vector<const Node*> chain;
        const Node* from = node;
        for (; from && from->path.size() >= PATH_MAX; from = from->parent)
            chain.push_back(from);
        if (!from) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = ::open(from->path.c_str(), passFlags);
        for (size_t i = chain.size(); i-- > 0 && fd >= 0;) {
            const int next = ::openat(fd, chain[i]->path.c_str() + chain[i]->nameAt, i == 0 ? readFlags : passFlags);
            const int error = errno;
            ::close(fd);
            errno = error;
            fd = next;
        }
        return fd;
    }

    // Opens a folder, waiting for a descriptor when the process has none to
    // spare: the walk's own come back as its other threads finish a folder.
    int openFolder(const Node* node)
    {
        for (int attempt = 0;; ++attempt) {
            const int fd = openOnce(node);
            if (fd >= 0) {
                std::lock_guard<std::mutex> guard(descriptorLock);
                ++descriptorsHeld;
                return fd;
            }
            if ((errno != EMFILE && errno != ENFILE) || attempt >= 200 || isCancelled())
                return -1;
            std::unique_lock<std::mutex> guard(descriptorLock);
            // With none of the walk's own out, only the rest of the program
            // can give one back: wait a little, a few times.
            if (descriptorsHeld == 0 && attempt >= 20)
                return -1;
            descriptorFreed.wait_for(guard, std::chrono::milliseconds(descriptorsHeld > 0 ? 50 : 10));
        }
    }

    // Reads one folder; its subfolders come back in `children`.
    void process(Node* node, std::vector<Node*>& children)
    {
        if (isCancelled())
            return;
        const int fd = openFolder(node);
        if (fd < 0) {
            if (errno != ENOENT && !isCancelled())
                unmeasured.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            released();
            unmeasured.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        node->device = uint64_t(st.st_dev);
        node->inode = uint64_t(st.st_ino);
        // Not the folder its parent listed: it was replaced while the walk ran.
        if (node->parent && (node->device != node->listedDevice || node->inode != node->listedInode)) {
            ::close(fd);
            released();
            unmeasured.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        bool loop = false;
        for (Node* up = node->parent; up && !loop; up = up->parent)
            loop = up->device == node->device && up->inode == node->inode;
        if (!loop && seen)
            loop = !firstVisit(node->device, node->inode);
        // Another file system mounted inside the tree is not entered.
        if (loop || (node->parent && node->device != rootDevices[size_t(node->root)])) {
            ::close(fd);
            released();
            return;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            released();
            unmeasured.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        node->entered = true;
        const bool atRoot = node->path == "/";
        std::string childPath;
        int sinceCheck = 0;
        uint64_t bytes = 0;
        int64_t files = 0;
        bool readFailed = false;
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                readFailed = errno != 0;
                break;
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (++sinceCheck == 256) {
                sinceCheck = 0;
                if (isCancelled())
                    break;
            }
            unsigned char type = entry->d_type;
            struct stat fileStat {};
            bool haveStat = false;
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, name, &fileStat, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                haveStat = true;
                type = S_ISDIR(fileStat.st_mode) ? DT_DIR : S_ISREG(fileStat.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                childPath.assign(atRoot ? std::string() : node->path);
                childPath += '/';
                const size_t nameAt = childPath.size();
                childPath += name;
                if (!skipping.empty() && skipping.count(childPath))
                    continue;
                // Who it is, so that the folder opened later is this one.
                if (!haveStat && ::fstatat(fd, name, &fileStat, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (!S_ISDIR(fileStat.st_mode))
                    continue;
                TreeWalk::Decision decision {true, node->flags};
                if (options->folder)
                    decision = options->folder(TreeWalk::Folder {node->root, node->level + 1, node->flags, childPath, name,
                                                                 int64_t(fileStat.st_mtim.tv_sec)});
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
                child->path = childPath;
                child->nameAt = nameAt;
                child->listedDevice = uint64_t(fileStat.st_dev);
                child->listedInode = uint64_t(fileStat.st_ino);
                children.push_back(child);
            } else if (type == DT_REG) {
                if (!haveStat && ::fstatat(fd, name, &fileStat, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (!S_ISREG(fileStat.st_mode))
                    continue;
                const uint64_t allocated = fileStat.st_blocks > 0 ? uint64_t(fileStat.st_blocks) * 512u : 0;
                bytes += allocated;
                ++files;
                if (options->file)
                    options->file(TreeWalk::File {node->root, node->level + 1, node->flags, node->path, name, allocated,
                                                  uint64_t(fileStat.st_size), int64_t(fileStat.st_mtim.tv_sec),
                                                  int64_t(fileStat.st_mtim.tv_nsec), uint64_t(fileStat.st_dev),
                                                  uint64_t(fileStat.st_ino), uint64_t(fileStat.st_nlink)});
            }
        }
        if (readFailed)
            unmeasured.fetch_add(1, std::memory_order_relaxed); // part of the folder is missing
        ::closedir(dir);
        released();
        node->ownBytes = bytes;
        node->ownFiles = files;
        rootBytes[size_t(node->root)].fetch_add(bytes, std::memory_order_relaxed);
        rootFiles[size_t(node->root)].fetch_add(files, std::memory_order_relaxed);
        if (options->folderDone)
            options->folderDone(node->root, bytes, files);
    }

    // Takes folders from the stack until the whole walk is done.
    void work()
    {
        std::vector<Node*> children;
        std::unique_lock<std::mutex> guard(lock);
        while (true) {
            while (stack.empty() && active > 0)
                changed.wait(guard);
            if (stack.empty())
                break;
            Node* node = stack.back();
            stack.pop_back();
            ++active;
            guard.unlock();

            children.clear();
            process(node, children);
            if (!children.empty())
                addToGroup(node->root, int64_t(children.size()));
            finishedInGroup(node->root);

            guard.lock();
            --active;
            stack.insert(stack.end(), children.rbegin(), children.rend());
            if (!children.empty() || (active == 0 && stack.empty()))
                changed.notify_all();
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
    job->groupPending.reset(new std::atomic<int64_t>[size_t(groups)]);
    for (size_t i = 0; i < rootCount; ++i) {
        job->rootBytes[i] = 0;
        job->rootFiles[i] = 0;
    }
    for (int g = 0; g < groups; ++g)
        job->groupPending[size_t(g)] = 0;
    for (const QString& path : options.skipping)
        job->skipping.insert(QFile::encodeName(path).toStdString());
    if (options.eachFolderOnce) {
        job->seen.reset(new Job::Shard[Job::shardCount]);
        for (const auto& [device, inode] : options.countedElsewhere)
            job->firstVisit(device, inode);
    }

    std::vector<bool> groupHasFolders(size_t(groups), false);
    for (size_t i = 0; i < rootCount && !job->isCancelled(); ++i) {
        const Root& root = roots.at(qsizetype(i));
        job->rootGroups[i] = root.group;
        const std::string path = (root.native.isEmpty() ? QFile::encodeName(root.path) : root.native).toStdString();
        struct stat st {};
        if (path.empty() || ::lstat(path.c_str(), &st) != 0)
            continue;
        if (root.device != 0 && uint64_t(st.st_dev) != root.device)
            continue;
        job->rootDevices[i] = uint64_t(st.st_dev);
        const size_t slash = path.find_last_of('/');
        const std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
        if (S_ISREG(st.st_mode)) {
            const uint64_t allocated = st.st_blocks > 0 ? uint64_t(st.st_blocks) * 512u : 0;
            job->rootBytes[i] += allocated;
            job->rootFiles[i] += 1;
            if (options.folderDone)
                options.folderDone(int(i), allocated, 1);
            if (options.file) {
                const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
                options.file(File {int(i), 0, root.flags, folder, name, allocated, uint64_t(st.st_size),
                                   int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec), uint64_t(st.st_dev),
                                   uint64_t(st.st_ino), uint64_t(st.st_nlink)});
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            continue;
        Decision decision {true, root.flags};
        if (options.folder)
            decision = options.folder(Folder {int(i), 0, root.flags, path, name, int64_t(st.st_mtim.tv_sec)});
        if (!decision.enter)
            continue;
        job->nodes.emplace_back();
        Node& node = job->nodes.back();
        node.root = int(i);
        node.flags = decision.flags;
        node.path = path;
        node.nameAt = slash == std::string::npos ? 0 : slash + 1;
        job->stack.push_back(&node);
        job->groupPending[size_t(root.group)] += 1;
        groupHasFolders[size_t(root.group)] = true;
    }
    // Groups with nothing to walk are done at once.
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

    Result result;
    result.cancelled = job->cancelled.load();
    result.unmeasuredFolders = job->unmeasured.load();
    for (size_t i = 0; i < rootCount; ++i) {
        result.rootBytes.append(job->rootBytes[i].load());
        result.rootFiles.append(job->rootFiles[i].load());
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
        for (const Node& node : job->nodes) {
            if (node.entered)
                result.folders.append({QFile::decodeName(QByteArray::fromStdString(node.path)), node.totalBytes, node.totalFiles});
        }
    }
    return result;
}

uint64_t TreeWalk::allocatedSize(const QString& root, const QSet<QString>& skipping, const std::function<bool()>& isCancelled)
{
    Options options;
    options.skipping = skipping;
    options.isCancelled = isCancelled;
    return run({Root {root}}, options).rootBytes.value(0);
}

} // namespace sprylo
