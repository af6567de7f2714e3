#include "Platform/AtomicFile.h"

#include "FixtureTree.h"
#include "PrivateMounts.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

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

// Clears injected faults however the test ends.
struct FaultScope {
    explicit FaultScope(AtomicFile::Faults faults) { AtomicFile::injectFaults(faults); }
    ~FaultScope() { AtomicFile::injectFaults(std::nullopt); }
};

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

    // Whatever step fails, the old file stays whole and nothing is left beside it.
    void aFailedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<qint64>("writeLimit");
        QTest::addColumn<int>("syncError");
        QTest::addColumn<int>("renameError");
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<int>("error");
        QTest::newRow("disk full at once") << qint64(0) << 0 << 0 << QByteArray("write") << ENOSPC;
        QTest::newRow("disk full midway") << qint64(5) << 0 << 0 << QByteArray("write") << ENOSPC;
        QTest::newRow("flush to disk fails") << qint64(-1) << EIO << 0 << QByteArray("sync") << EIO;
        QTest::newRow("rename fails") << qint64(-1) << 0 << EXDEV << QByteArray("rename") << EXDEV;
    }
    void aFailedWriteKeepsTheOldFile()
    {
        QFETCH(qint64, writeLimit);
        QFETCH(int, syncError);
        QFETCH(int, renameError);
        QFETCH(QByteArray, step);
        QFETCH(int, error);
        test::FixtureTree tree;
        const QString path = tree.write("state.json", "{\"old\": true}");
        AtomicFile::Faults faults;
        faults.writeLimit = writeLimit;
        faults.syncError = syncError;
        faults.renameError = renameError;
        const FaultScope scope(faults);
        const AtomicFile::Result result = AtomicFile::write(path, QByteArray(4096, 'n'));
        QVERIFY(!result.ok());
        QCOMPARE(QByteArray(result.step), step);
        QCOMPARE(result.error, error);
        QCOMPARE(contentsOf(path), QByteArray("{\"old\": true}"));
        QCOMPARE(entries(tree.root()), QStringList {"state.json"});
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
