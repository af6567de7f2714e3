#include "Core/FileWriteQueue.h"
#include "Core/ProgramFile.h"
#include "Platform/PlatformPaths.h"

#include "LoggedProblems.h"
#include "PrivateMounts.h"
#include "SpecialFiles.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <semaphore>
#include <thread>

#include <sys/stat.h>

using namespace sprylo;

class TestProgramFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savesAtomicallyIntoPrivateFolder()
    {
        test::TestHome home;
        ProgramFile file(QStringLiteral("impact.json"));
        QVERIFY(!file.loadJson());
        QCOMPARE(file.lastLoadState(), ProgramFile::LoadState::Missing);
        QVERIFY(file.saveJson(QJsonDocument(QJsonObject {{"a", 1}})));
        QCOMPARE(file.path(), home.spryloDir() + QStringLiteral("/impact.json"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(home.spryloDir()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        ProgramFile again(QStringLiteral("impact.json"));
        QCOMPARE(again.loadJson()->object().value("a").toInt(), 1);
    }

    // A file that cannot be read is history the user may still want: it is
    // moved aside before anything is written over it, never overwritten.
    void unreadableFileIsSetAsideBeforeWrite()
    {
        test::TestHome home;
        const QString path = home.write(QStringLiteral(".local/share/Sprylo/history.json"), "{\"truncated\": [1, 2");
        ProgramFile file(QStringLiteral("history.json"));
        QVERIFY(!file.loadJson());
        QCOMPARE(file.lastLoadState(), ProgramFile::LoadState::Unreadable);
        QVERIFY(file.save("{}"));
        const QStringList aside = QDir(home.spryloDir()).entryList({QStringLiteral("history.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QFile old(home.spryloDir() + QLatin1Char('/') + aside.first());
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("{\"truncated\": [1, 2"));
        QFile now(path);
        QVERIFY(now.open(QIODevice::ReadOnly));
        QCOMPARE(now.readAll(), QByteArray("{}"));
        // Only the first write sets aside.
        QVERIFY(file.save("{\"b\":2}"));
        QCOMPARE(QDir(home.spryloDir()).entryList({QStringLiteral("history.json.unreadable-*")}).size(), 1);
    }

    // A full disk costs the change, never the file: the old contents stay,
    // and the failure is logged once, not at every attempt.
    void aFullDiskKeepsTheOldFile()
    {
        test::ScopedTmpfs volume("64k");
        if (!volume.mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::LoggedProblems logged;
        ProgramFile ledger(volume.path() + QStringLiteral("/impact.json"));
        const QByteArray old = "{\"clearedBytes\": 150000000}";
        QVERIFY(ledger.save(old));
        QVERIFY(volume.fill());
        // A small file, as the ledger is: it fits in one buffer, the case
        // in which QSaveFile on Qt 6.4 missed the failed flush.
        QVERIFY(!ledger.save("{\"clearedBytes\": 300000000}"));
        QVERIFY(!ledger.save("{\"clearedBytes\": 300000000}"));
        ProgramFile again(ledger.path());
        QCOMPARE(again.loadBytes(), std::optional<QByteArray>(old));
        QCOMPARE(test::LoggedProblems::of(QStringLiteral("ProgramFiles")).size(), 1);
        volume.unfill();
        QVERIFY(ledger.save("{}"));
    }

    // Something other than a regular file in a program file's place (a FIFO,
    // a link to a device or to another file) is neither read, nor hung on,
    // nor written through: it is set aside and a fresh file takes its place.
    void specialFilesInPlaceAreSetAside_data() { test::SpecialFiles::addRows(); }
    void specialFilesInPlaceAreSetAside()
    {
        QFETCH(int, kind);
        test::TestHome home;
        const QString path = home.spryloDir() + QStringLiteral("/footprint-history.json");
        const QString outside = home.write(QStringLiteral("outside.json"), "{\"theirs\": 1}");
        const QString target = kind == test::SpecialFiles::danglingLink ? home.path() + QStringLiteral("/created.json") : outside;
        QVERIFY(test::SpecialFiles::place(kind, path, target));

        ProgramFile file(QStringLiteral("footprint-history.json"));
        QVERIFY(!file.loadJson());
        QCOMPARE(file.lastLoadState(), ProgramFile::LoadState::Unreadable);
        QVERIFY(file.save("{}"));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(ProgramFile(path).loadBytes(), std::optional<QByteArray>("{}"));
        QCOMPARE(QDir(home.spryloDir())
                     .entryList({QStringLiteral("footprint-history.json.unreadable-*")}, QDir::System | QDir::AllEntries)
                     .size(),
                 1);
        QFile theirs(outside);
        QVERIFY(theirs.open(QIODevice::ReadOnly));
        QCOMPARE(theirs.readAll(), QByteArray("{\"theirs\": 1}"));
        QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/created.json")));
    }

    void wrongShapeMarkedByCaller()
    {
        test::TestHome home;
        home.write(QStringLiteral(".local/share/Sprylo/x.json"), "[1,2,3]");
        ProgramFile file(QStringLiteral("x.json"));
        QVERIFY(file.loadJson().has_value());
        file.markUnreadable();
        QVERIFY(file.save("{}"));
        QCOMPARE(QDir(home.spryloDir()).entryList({QStringLiteral("x.json.unreadable-*")}).size(), 1);
    }

    // The window hands a write over and goes on while the disk is slow; of
    // the writes that pile up for one file only the newest is made, after
    // the one under way, and another file's write is not lost among them.
    void queuedWritesKeepTheirOrderAndTheNewestWins()
    {
        test::TestHome home;
        std::binary_semaphore diskIsSlow(0);
        std::binary_semaphore underWay(0);
        std::mutex lock;
        QStringList made; // guarded by lock
        const auto write = [&](const QString& path, const QByteArray& contents) {
            return [&, path, contents] {
                QVERIFY(writeFileAtomically(path, contents));
                const std::lock_guard guard(lock);
                made.append(QFileInfo(path).fileName() + '=' + QString::fromLatin1(contents));
            };
        };
        const QString a = home.spryloDir() + "/a.json";
        const QString b = home.spryloDir() + "/b.json";
        {
            FileWriteQueue queue(QStringLiteral("test-writes"));
            queue.write(a, [&] {
                underWay.release();
                (void)diskIsSlow.try_acquire_for(std::chrono::seconds(30)); // a queue that wrote at once would wait here
                write(a, "1")();
            });
            underWay.acquire();
            for (const char* contents : {"2", "3", "4"})
                queue.write(a, write(a, contents)); // queued while the first waits for the disk
            queue.write(b, write(b, "x"));
            diskIsSlow.release();
        } // the queue's end waits for every write
        QCOMPARE(made, (QStringList {"a.json=1", "a.json=4", "b.json=x"}));
        QFile file(a);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("4"));
    }

    // A walk of the home keeps the program's own writes back while it runs:
    // a write queued meanwhile is made only once the walk lets go, so the
    // walk never finds a file of ours beside its half-written successor.
    void aHoldKeepsWritesBackUntilItEnds()
    {
        test::TestHome home;
        const QString path = home.spryloDir() + "/held.json";
        FileWriteQueue queue(QStringLiteral("test-writes"));
        std::binary_semaphore holding(0);
        std::binary_semaphore letGo(0);
        std::thread walk([&] {
            const FileWriteQueue::Hold held = queue.hold();
            holding.release();
            (void)letGo.try_acquire_for(std::chrono::seconds(30));
        });
        holding.acquire();
        std::atomic<bool> written = false;
        std::binary_semaphore writing(0);
        queue.write(path, [&] {
            writing.release();
            written = writeFileAtomically(path, "new");
        });
        // Given every chance to go, the write still waits for the walk.
        QVERIFY(!writing.try_acquire_for(std::chrono::milliseconds(300)));
        QVERIFY(!QFile::exists(path));
        letGo.release();
        walk.join();
        queue.waitForWrites();
        QVERIFY(written);
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestProgramFile)
#include "tst_ProgramFile.moc"
