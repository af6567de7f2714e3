#include "Platform/AtomicFile.h"

#include "FixtureTree.h"
#include "PrivateMounts.h"
#include "SystemCalls.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace sprylo;

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Leaves `free` bytes of a file system free, by a file of the rest ("filler").
bool leaveFree(const QString& volume, uint64_t free)
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(volume).constData(), &st) != 0)
        return false;
    const uint64_t available = uint64_t(st.f_bavail) * st.f_frsize;
    QFile filler(volume + QStringLiteral("/filler"));
    return available > free && filler.open(QIODevice::WriteOnly)
        && filler.write(QByteArray(qsizetype(available - free), 'f')) == qint64(available - free) && filler.flush();
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What a killed write leaves goes at the next start; the program's files,
    // a write under way, and anything not of the writer's own making stay.
    void sweepsOnlyItsOwnStaleTemporaries()
    {
        test::FixtureTree tree;
        const QString folder = tree.path(QStringLiteral("Sprylo"));
        const auto place = [&](const QString& name, bool old) {
            const QString path = tree.write(QStringLiteral("Sprylo/") + name, "partial");
            if (old) {
                const timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
                ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
            }
            return path;
        };
        place(QStringLiteral(".impact.json.3w5e11264sgsg.tmp"), true); // a killed write
        place(QStringLiteral(".Sprylo.conf.k.tmp"), true);             // another one
        place(QStringLiteral(".disk-history.json.1b2c3d.tmp"), false); // a write under way
        place(QStringLiteral("impact.json"), true);                    // the program's file
        place(QStringLiteral("notes.tmp"), true);                      // not the writer's shape
        place(QStringLiteral(".impact.json.NOT-OURS.tmp"), true);
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/.folder.abc.tmp")));
        const QString outside = place(QStringLiteral("../outside.txt"), true);
        QVERIFY(QFile::link(outside, folder + QStringLiteral("/.link.abc.tmp")));

        QCOMPARE(AtomicFile::sweepTemporaries(folder), 2);
        QCOMPARE(entries(folder),
                 (QStringList {".disk-history.json.1b2c3d.tmp", ".folder.abc.tmp", ".impact.json.NOT-OURS.tmp", ".link.abc.tmp",
                               "impact.json", "notes.tmp"}));
        QCOMPARE(contentsOf(outside), QByteArray("partial"));
        QCOMPARE(AtomicFile::sweepTemporaries(tree.path(QStringLiteral("missing"))), 0);
    }

    // Whatever step fails, the old file stays whole and nothing is left
    // beside it: a disk with no room at all, or room for part of the new
    // contents (a real file system filled up); a flush to the disk that
    // fails, or a rename the system refuses (what the kernel answers for
    // them, given in place of fsync() and renameat(): neither can be made
    // to fail on a working disk).
    void aFailedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<int>("error");
        QTest::newRow("disk full at once") << QStringLiteral("full") << QByteArray("write") << ENOSPC;
        QTest::newRow("disk full midway") << QStringLiteral("midway") << QByteArray("write") << ENOSPC;
        QTest::newRow("flush to disk fails") << QStringLiteral("sync") << QByteArray("sync") << EIO;
        QTest::newRow("rename fails") << QStringLiteral("rename") << QByteArray("rename") << EXDEV;
    }
    void aFailedWriteKeepsTheOldFile()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, step);
        QFETCH(int, error);
        test::ScopedTmpfs volume("256k");
        if (!volume.mounted())
            QSKIP(test::PrivateMounts::refusal());
        const QString path = volume.path() + QStringLiteral("/state.json");
        QVERIFY(AtomicFile::write(path, "{\"old\": true}").ok());
        if (fault == QLatin1String("full"))
            QVERIFY(volume.fill());
        if (fault == QLatin1String("midway"))
            QVERIFY(leaveFree(volume.path(), 16384));
        const QByteArray folder = QFile::encodeName(volume.path());
        const test::SystemCalls::Watch refusing([fault, folder](const test::SystemCalls::Arguments& call) {
            if (fault == QLatin1String("sync") && call.call == test::SystemCalls::Call::fsync
                && test::SystemCalls::pathOf(call.fd).startsWith(folder + '/'))
                return EIO;
            if (fault == QLatin1String("rename") && call.call == test::SystemCalls::Call::renameat
                && test::SystemCalls::pathOf(call.folder) == folder)
                return EXDEV;
            return 0;
        });
        const AtomicFile::Result result = AtomicFile::write(path, QByteArray(65536, 'n'));
        QVERIFY(!result.ok());
        QCOMPARE(QByteArray(result.step), step);
        QCOMPARE(result.error, error);
        QCOMPARE(contentsOf(path), QByteArray("{\"old\": true}"));
        QStringList expected {"state.json"};
        if (fault == QLatin1String("full") || fault == QLatin1String("midway"))
            expected.prepend("filler");
        QCOMPARE(entries(volume.path()), expected);
    }

    void replacesALinkInsteadOfWritingThroughIt()
    {
        test::FixtureTree tree;
        const QString outside = tree.write("outside/precious.txt", "not Sprylo's");
        const QString path = tree.path("mine/state.json");
        tree.mkdir("mine");
        QVERIFY(QFile::link(outside, path));
        QVERIFY(AtomicFile::write(path, "new").ok());
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(contentsOf(path), QByteArray("new"));
        QCOMPARE(contentsOf(outside), QByteArray("not Sprylo's"));

        // A dangling link does not make its target appear.
        const QString dangling = tree.path("mine/other.json");
        QVERIFY(QFile::link(tree.path("outside/created.txt"), dangling));
        QVERIFY(AtomicFile::write(dangling, "x").ok());
        QVERIFY(!QFileInfo::exists(tree.path("outside/created.txt")));
    }

    void keepsTheModeOfTheFileItReplaces()
    {
        test::FixtureTree tree;
        const QString path = tree.write("shared.conf", "old");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        QVERIFY(AtomicFile::write(path, "new").ok());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        QVERIFY(AtomicFile::write(tree.path("fresh.json"), "x").ok());
        QCOMPARE(::stat(QFile::encodeName(tree.path("fresh.json")).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
    }

    // The real thing: a file system with not one byte free.
    void aFullFileSystemKeepsTheOldFile()
    {
        test::ScopedTmpfs volume("64k");
        if (!volume.mounted())
            QSKIP(test::PrivateMounts::refusal());
        const QString path = volume.path() + QStringLiteral("/impact.json");
        const QByteArray old(6000, 'o');
        QVERIFY(AtomicFile::write(path, old).ok());
        QVERIFY(volume.fill());
        const AtomicFile::Result result = AtomicFile::write(path, QByteArray(9000, 'n'));
        QCOMPARE(result.error, ENOSPC);
        QCOMPARE(contentsOf(path), old);
        QCOMPARE(entries(volume.path()), (QStringList {"filler", "impact.json"}));
        volume.unfill();
        QVERIFY(AtomicFile::write(path, QByteArray(9000, 'n')).ok());
        QCOMPARE(contentsOf(path).size(), 9000);
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestAtomicFile)
#include "tst_AtomicFile.moc"
