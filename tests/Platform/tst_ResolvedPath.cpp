#include "Platform/ResolvedPath.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <latch>
#include <thread>
#include <vector>

using namespace sprylo;

class TestResolvedPath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A cleanup scan's workers judge their items through one guard, and so
    // through one table of folders: many threads asking it at once, each about
    // folders the others are adding, get every folder's own answer (and the
    // table survives it).
    void folderTableAnswersManyThreadsAtOnce()
    {
        test::TestHome home;
        const QString real = home.path() + QStringLiteral("/caches");
        const QString links = home.path() + QStringLiteral("/links");
        QVERIFY(QDir().mkpath(links));
        constexpr int folders = 300;
        QStringList asked;
        QStringList expected;
        for (int i = 0; i < folders; ++i) {
            const QString folder = real + QStringLiteral("/app%1").arg(i);
            const QString link = links + QStringLiteral("/app%1").arg(i);
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::link(folder, link));
            // Through the link, through the link with a name that does not
            // exist yet, and the folder itself.
            const QString canonical = QFileInfo(folder).canonicalFilePath();
            asked << link << link + QStringLiteral("/gone/deeper") << folder;
            expected << canonical << canonical + QStringLiteral("/gone/deeper") << canonical;
        }

        const ResolvedPath::FolderTable table;
        constexpr int threads = 8;
        std::latch start(threads);
        std::vector<QStringList> answers(threads);
        std::vector<QStringList> parentAnswers(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                start.arrive_and_wait();
                // Each thread walks the folders from its own starting point.
                QStringList& mine = answers[size_t(t)];
                QStringList& parents = parentAnswers[size_t(t)];
                for (qsizetype n = 0; n < asked.size(); ++n) {
                    const qsizetype i = (n + t * asked.size() / threads) % asked.size();
                    mine << table.resolved(asked.at(i));
                    parents << table.withResolvedParent(asked.at(i) + QStringLiteral("/item"));
                }
            });
        }
        for (std::thread& worker : workers)
            worker.join();

        for (int t = 0; t < threads; ++t) {
            for (qsizetype n = 0; n < asked.size(); ++n) {
                const qsizetype i = (n + t * asked.size() / threads) % asked.size();
                QCOMPARE(answers[size_t(t)].at(n), expected.at(i));
                QCOMPARE(parentAnswers[size_t(t)].at(n), expected.at(i) + QStringLiteral("/item"));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestResolvedPath)
#include "tst_ResolvedPath.moc"
