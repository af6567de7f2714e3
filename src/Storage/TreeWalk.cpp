#include "Storage/TreeWalk.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

namespace {

// Helpers for every walk of the process; a walk's own thread always works
// too, so a busy pool only slows a walk down.
QThreadPool& helperPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return *pool;
}

struct Node {
    Node* parent = nullptr;
    int root = 0;
    int level = 0;
    uint32_t flags = 0;
    std::string path;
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
    int helpersRunning = 0;
    std::atomic<bool> cancelled {false};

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

    // Reads one folder; its subfolders come back in `children`.
    void process(Node* node, std::vector<Node*>& children)
    {
        if (isCancelled())
            return;
        const int fd = ::open(node->path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return;
        }
        node->device = uint64_t(st.st_dev);
        node->inode = uint64_t(st.st_ino);
        bool loop = false;
        for (Node* up = node->parent; up && !loop; up = up->parent)
            loop = up->device == node->device && up->inode == node->inode;
        // Another file system mounted inside the tree is not entered.
        if (loop || (node->parent && node->device != rootDevices[size_t(node->root)])) {
            ::close(fd);
            return;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        node->entered = true;
        const bool atRoot = node->path == "/";
        std::string childPath;
        int sinceCheck = 0;
        uint64_t bytes = 0;
        int64_t files = 0;
        while (const dirent* entry = ::readdir(dir)) {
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
                childPath += name;
                if (!skipping.empty() && skipping.count(childPath))
                    continue;
                TreeWalk::Decision decision {true, node->flags};
                if (options->folder)
                    decision = options->folder(TreeWalk::Folder {node->root, node->level + 1, node->flags, childPath, name});
                if (!decision.enter)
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
        ::closedir(dir);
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

    std::vector<bool> groupHasFolders(size_t(groups), false);
    for (size_t i = 0; i < rootCount; ++i) {
        const Root& root = roots.at(qsizetype(i));
        job->rootGroups[i] = root.group;
        const std::string path = QFile::encodeName(root.path).toStdString();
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
            decision = options.folder(Folder {int(i), 0, root.flags, path, name});
        if (!decision.enter)
            continue;
        job->nodes.emplace_back();
        Node& node = job->nodes.back();
        node.root = int(i);
        node.flags = decision.flags;
        node.path = path;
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
    const int helpers = job->stack.empty() ? 0 : threads - 1;
    for (int h = 0; h < helpers; ++h) {
        {
            std::lock_guard<std::mutex> guard(job->lock);
            ++job->helpersRunning;
        }
        helperPool().start([job] {
            job->work();
            std::lock_guard<std::mutex> guard(job->lock);
            --job->helpersRunning;
            job->changed.notify_all();
        });
    }
    job->work();
    {
        // Helpers that never got a thread while the walk ran find nothing to
        // do; only those at work are waited for (they hold the options).
        std::unique_lock<std::mutex> guard(job->lock);
        job->changed.wait(guard, [&] { return job->active == 0; });
    }

    Result result;
    result.cancelled = job->cancelled.load();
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
