// The program's roads off the main thread when the system refuses threads,
// as it does to a user near the limit of their processes (`ulimit -u`): the
// work is done all the same (where it stands, when no thread is to be had),
// and nothing ends the program or waits for ever.
//
// Each row runs in a copy of this test program of its own, started with the
// row's name: a copy refuses its threads (RefusedThreads) and does the work,
// and this one judges how the copy ended, so that a crash or a wait without
// end fails the row rather than the whole test.
#include "Core/BackgroundWork.h"
#include "Core/FileWriteQueue.h"
#include "Core/ParallelMap.h"
#include "Platform/ChildProcess.h"
#include "Storage/Explorer/FolderExplorer.h"

#include "Patience.h"
#include "RefusedThreads.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

using namespace sprylo;

namespace {

// Set in the copy that does a row's work.
const char* const copyVariable = "SPRYLO_TEST_REFUSED_THREADS";

// Lists a folder of 50,000 files as the explorer opens it.
void listLargeFolder(int allowed)
{
    test::TestHome home;
    const QString big = home.path() + QStringLiteral("/big");
    QVERIFY(QDir().mkpath(big));
    constexpr int count = 50'000;
    for (int i = 0; i < count; ++i) {
        const int fd = ::open(QFile::encodeName(big + QStringLiteral("/entry%1").arg(i)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    const test::RefusedThreads refused(allowed);
    FolderExplorer explorer(home.path(), QStringList {}, std::nullopt, Clock::system());
    explorer.open(QUrl::fromLocalFile(big));
    explorer.waitForIdle();
    QCOMPARE(explorer.items().size(), count);
    QVERIFY(refused.refused() > 0);
}

void runBackgroundWork(int allowed)
{
    const test::RefusedThreads refused(allowed);
    BackgroundWork work(2);
    QList<int> published;
    for (int i = 0; i < 3; ++i)
        work.each([i] { return i * i; }, [&published](int square) { published << square; });
    work.waitForDone();
    std::sort(published.begin(), published.end());
    QCOMPARE(published, (QList<int> {0, 1, 4}));
    QVERIFY(refused.refused() > 0);
}

void queueWrites(int allowed)
{
    const test::TestHome home;
    const QString path = home.path() + QStringLiteral("/written");
    const test::RefusedThreads refused(allowed);
    {
        FileWriteQueue queue(QStringLiteral("refused"));
        for (const QByteArray& text : {QByteArray("first"), QByteArray("last")})
            queue.write(path, [path, text] {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(text);
            });
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("last"));
    QVERIFY(refused.refused() > 0);
}

void mapInParallel(int allowed)
{
    const test::RefusedThreads refused(allowed);
    const QList<qsizetype> doubled = parallelMapped(1000, [](qsizetype i) { return 2 * i; });
    QCOMPARE(doubled.size(), 1000);
    QCOMPARE(doubled.last(), qsizetype(1998));
    QVERIFY(refused.refused() > 0);
}

} // namespace

class TestRefusedThreads : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workGoesOnWhenThreadsAreRefused_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("allowed"); // threads started before the refusals
        // The explorer's pool gets its thread and the listing's helpers are
        // refused; or the pool gets none either.
        QTest::newRow("a folder of 50,000 entries, helpers refused") << "folder" << 1;
        QTest::newRow("a folder of 50,000 entries, no thread at all") << "folder" << 0;
        QTest::newRow("background work") << "work" << 0;
        QTest::newRow("a queue of file writes") << "writes" << 0;
        QTest::newRow("a parallel map, helpers refused after one") << "map" << 1;
    }
    void workGoesOnWhenThreadsAreRefused()
    {
        QFETCH(QString, road);
        QFETCH(int, allowed);
        if (qEnvironmentVariableIsSet(copyVariable)) {
            if (road == QLatin1String("folder"))
                listLargeFolder(allowed);
            else if (road == QLatin1String("work"))
                runBackgroundWork(allowed);
            else if (road == QLatin1String("writes"))
                queueWrites(allowed);
            else if (road == QLatin1String("map"))
                mapInParallel(allowed);
            else
                QFAIL(qPrintable(road));
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(copyVariable), QStringLiteral("1"));
        ChildProcess::Options options;
        options.environment = environment;
        options.output = ChildProcess::Channel::capture;
        options.errors = ChildProcess::Channel::toOutput;
        ChildProcess copy;
        const QString self = QCoreApplication::arguments().constFirst();
        QVERIFY2(copy.start(self, {QStringLiteral("workGoesOnWhenThreadsAreRefused:") + QString::fromUtf8(QTest::currentDataTag())},
                            options),
                 qPrintable(copy.errorString()));
        const bool ended = copy.waitForFinished(test::patienceMs);
        const QByteArray said = copy.output();
        QVERIFY2(ended, qPrintable(QStringLiteral("still running after %1 s:\n").arg(test::patienceMs / 1000) + said));
        QVERIFY2(copy.exitSignal() == std::nullopt,
                 qPrintable(QStringLiteral("ended by signal %1:\n").arg(copy.exitSignal().value_or(0)) + said));
        QVERIFY2(copy.exitCode() == 0, qPrintable(QStringLiteral("status %1:\n").arg(copy.exitCode().value_or(-1)) + said));
        QVERIFY2(said.contains("PASS   : TestRefusedThreads::workGoesOnWhenThreadsAreRefused("), said.constData());
    }
};

QTEST_GUILESS_MAIN(TestRefusedThreads)
#include "tst_RefusedThreads.moc"
