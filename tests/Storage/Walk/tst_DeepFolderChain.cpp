#include "Platform/FolderHandle.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/HomeFolderScanner.h"
#include "Storage/Walk/ScannedTree.h"
#include "Storage/Walk/TreeWalk.h"

#include "FixtureTree.h"
#include "StorageTestEngine.h"
#include "SystemCalls.h"

#include <QFile>
#include <QPair>
#include <QSet>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

// Counts the opens the program makes while `run` runs (SystemCalls sees
// each, and passes it on to the kernel unchanged).
long opensDuring(const std::function<void()>& run)
{
    const auto opens = std::make_shared<std::atomic<long>>(0);
    {
        const test::SystemCalls::Watch counting([opens](const test::SystemCalls::Arguments& call) {
            if (call.call == test::SystemCalls::Call::open || call.call == test::SystemCalls::Call::openat)
                opens->fetch_add(1, std::memory_order_relaxed);
            return 0;
        });
        run();
    }
    return opens->load();
}

size_t heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A chain of `levels` folders of long names under `top`, its paths far
// longer than PATH_MAX, laid out by descriptors: a file at several depths,
// a second link to one of them further down, an empty folder beside the
// chain now and then, and a link back to the top that is never followed.
// The plain recursive sum of what it holds is kept beside it.
class Chain {
public:
    static constexpr int levels = 400;
    static constexpr int nameLength = 120;

    explicit Chain(const QString& top)
        : m_top(QFile::encodeName(top))
    {
        if (::mkdir(m_top.constData(), 0755) != 0)
            return;
        int fd = ::open(m_top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int linkedAt = -1;
        QByteArray path = m_top;
        for (int level = 1; level <= levels && fd >= 0; ++level) {
            const QByteArray name = QByteArray::number(level).rightJustified(nameLength, 'n');
            if (level % 50 == 0)
                write(fd, "data.bin", 8192 * (level / 50));
            if (level == 100)
                linkedAt = ::dup(fd);
            if (level == 300 && linkedAt >= 0) {
                ::linkat(linkedAt, "data.bin", fd, "again.bin", 0);
                ::close(linkedAt);
            }
            if (level % 7 == 0)
                ::mkdirat(fd, "beside", 0755);
            if (level == 200)
                ::symlinkat(m_top.constData(), fd, "to-top");
            if (::mkdirat(fd, name.constData(), 0755) != 0)
                break;
            const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
            path += '/' + name;
            ++m_levels;
        }
        if (fd < 0)
            return;
        write(fd, "bottom.bin", 131072);
        ::close(fd);
        m_bottom = QFile::decodeName(path);
        const int topFd = ::open(m_top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        sum(topFd);
    }
    ~Chain()
    {
        const int slash = int(m_top.lastIndexOf('/'));
        const int parent = ::open(m_top.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        FolderHandle::removeTreeAt(parent, m_top.mid(slash + 1));
        ::close(parent);
    }

    bool isValid() const { return m_levels == levels; }
    QString bottom() const { return m_bottom; }
    int folders() const { return m_folders; }
    int64_t files() const { return m_files; }
    // What du counts: each file once whatever its names, and every folder's own blocks.
    int64_t filesOnce() const { return m_files - m_extraNames; }
    uint64_t bytesOnce() const { return m_bytes - m_extraNameBytes + m_folderBytes; }
    // The bottom folder: its file and its own blocks.
    uint64_t bottomBytes() const { return m_bottomBytes; }
    uint64_t bottomFileBytes() const { return m_bottomFileBytes; }

private:
    static void write(int folder, const char* name, int size)
    {
        const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const QByteArray data(size, 'x');
        if (fd >= 0 && ::write(fd, data.constData(), size_t(data.size())) != size)
            qWarning("short write");
        ::close(fd);
    }

    // Regular files by allocated size, every hard link counted, and folders'
    // own blocks; links not followed.
    void sum(int folder)
    {
        ++m_folders;
        struct stat own {};
        ::fstat(folder, &own);
        m_folderBytes += uint64_t(own.st_blocks) * 512;
        DIR* dir = ::fdopendir(folder);
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW);
            if (S_ISREG(st.st_mode)) {
                ++m_files;
                m_bytes += uint64_t(st.st_blocks) * 512;
                const QPair<uint64_t, uint64_t> id {uint64_t(st.st_dev), uint64_t(st.st_ino)};
                if (st.st_nlink > 1 && m_linked.contains(id)) {
                    ++m_extraNames;
                    m_extraNameBytes += uint64_t(st.st_blocks) * 512;
                }
                if (st.st_nlink > 1)
                    m_linked.insert(id);
                if (name == "bottom.bin") {
                    m_bottomFileBytes = uint64_t(st.st_blocks) * 512;
                    m_bottomBytes = m_bottomFileBytes + uint64_t(own.st_blocks) * 512;
                }
            } else if (S_ISDIR(st.st_mode)) {
                sum(::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            }
        }
        ::closedir(dir);
    }

    QByteArray m_top;
    QString m_bottom;
    int m_levels = 0;
    int m_folders = 0;
    int64_t m_files = 0;
    uint64_t m_bytes = 0;
    uint64_t m_folderBytes = 0;
    uint64_t m_bottomBytes = 0;
    uint64_t m_bottomFileBytes = 0;
    QSet<QPair<uint64_t, uint64_t>> m_linked; // device, inode of files with several names met
    int64_t m_extraNames = 0;
    uint64_t m_extraNameBytes = 0;
};

} // namespace

class TestDeepFolderChain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A walk down a chain far deeper than a path can reach opens each folder
    // once, keeps a name per folder rather than a path, and still counts
    // exactly what a plain recursive sum counts (each file once, every
    // folder's own blocks).
    void walkOpensEachFolderOnceAndCountsExactly()
    {
        FixtureTree tree;
        const Chain chain(tree.path("chain"));
        QVERIFY(chain.isValid());

        for (const int threads : {1, 0}) {
            TreeWalk::Options options;
            options.threads = threads;
            options.keepFolderTotals = true;
            TreeWalk::Result result;
            const size_t before = heapInUse();
            const long opens = opensDuring([&] { result = TreeWalk::run({{tree.path("chain")}}, options); });
            ScannedTree model;
            model.record(result.folders, {});
            const size_t kept = heapInUse() - std::min(before, heapInUse());

            QCOMPARE(result.rootBytes.value(0), chain.bytesOnce());
            QCOMPARE(result.rootFiles.value(0), chain.filesOnce());
            QCOMPARE(result.unmeasuredFolders, 0);
            QCOMPARE(result.folders.size(), qsizetype(chain.folders()));
            QVERIFY2(opens <= 2 * chain.folders(), qPrintable(QString::number(opens)));
            // The chain's paths add up to about 10 MB: neither the totals
            // nor the model may hold one per folder.
            QVERIFY2(kept < 2'000'000, qPrintable(QString::number(kept)));

            std::optional<uint64_t> bottomBytes;
            for (const TreeWalk::FolderTotal& folder : result.folders) {
                if (folder.path == chain.bottom())
                    bottomBytes = folder.bytes;
            }
            QCOMPARE(bottomBytes, std::optional<uint64_t>(chain.bottomBytes()));
            QCOMPARE(model.measure(chain.bottom(), {}), std::optional<ScannedTree::Measure>({chain.bottomBytes(), 1}));
            QCOMPARE(model.measure(tree.path("chain"), {}),
                     std::optional<ScannedTree::Measure>({chain.bytesOnce(), chain.filesOnce()}));
        }

        // The one-thread walker spells the same paths.
        QString bottomFile;
        FileTreeWalker::walk(tree.path("chain"), {}, [&](const FileTreeWalker::Entry& entry) {
            if (entry.name() == QLatin1String("bottom.bin"))
                bottomFile = entry.path();
            return FileTreeWalker::Decision::descend;
        });
        QCOMPARE(bottomFile, chain.bottom() + "/bottom.bin");
    }

    // The home scan lists a large file at the bottom of the chain by its
    // whole path and gives the model every folder of the chain; the file
    // with two names deep in it counts once.
    void homeScanOfADeepChain()
    {
        FixtureTree tree;
        tree.mkdir("home/Projects");
        const Chain chain(tree.path("home/Projects/chain"));
        QVERIFY(chain.isValid());
        ScannedTree model;
        HomeFolderScanner::Options options;
        options.withheld = QStringList {};
        options.tree = &model;
        options.lastUsed = [] { return QHash<QString, QDateTime> {}; };
        HomeScanResult result;
        const long opens = opensDuring(
            [&] { result = HomeFolderScanner::scan(tree.path("home"), chain.bottomFileBytes(), options); });
        QVERIFY2(opens <= 2 * chain.folders() + 20, qPrintable(QString::number(opens)));
        QCOMPARE(result.scannedBytes, test::du(tree.path("home")));
        QCOMPARE(result.folders.value(0).bytes, test::du(tree.path("home/Projects")));
        QCOMPARE(result.scannedBytes, result.ownBytes + result.folders.value(0).bytes);
        QCOMPARE(result.scannedFileCount, chain.filesOnce());
        QCOMPARE(result.largeFiles.size(), 1);
        QCOMPARE(result.largeFiles.first().url.toLocalFile(), chain.bottom() + "/bottom.bin");
        QCOMPARE(model.measure(chain.bottom(), {})->bytes, chain.bottomBytes());
        QCOMPARE(model.size(), qsizetype(chain.folders() + 2)); // and Projects, and the home folder itself
    }
};

QTEST_GUILESS_MAIN(TestDeepFolderChain)
#include "tst_DeepFolderChain.moc"
