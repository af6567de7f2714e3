#include "Core/BackgroundWork.h"
#include "Core/LetGo.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace sprylo;

class TestBackgroundWork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void latestRequestWins()
    {
        BackgroundWork work(2);
        QSemaphore release;
        QList<int> published;
        // The first request finishes last; its result is stale by then.
        work.latest(
            [&release] {
                release.acquire();
                return 1;
            },
            [&](int v) { published << v; });
        work.latest([] { return 2; }, [&](int v) { published << v; });
        QTRY_COMPARE(published, QList<int> {2});
        QVERIFY(work.isBusy());
        release.release();
        work.waitForDone();
        QCOMPARE(published, QList<int> {2});
        QVERIFY(!work.isBusy());

        work.latest([] { return 3; }, [&](int v) { published << v; });
        work.discardPending();
        work.waitForDone();
        QCOMPARE(published, QList<int> {2});
    }

    void eachResultIsPublishedOnTheOwnersThread()
    {
        BackgroundWork work(3);
        QList<int> published;
        bool onMainThread = true;
        for (int i = 0; i < 5; ++i)
            work.each([i] { return i; },
                      [&](int v) {
                          published << v;
                          onMainThread = onMainThread && QThread::currentThread() == thread();
                      });
        int voids = 0;
        work.each([] {}, [&] { ++voids; });
        work.waitForDone();
        std::sort(published.begin(), published.end());
        QCOMPARE(published, (QList<int> {0, 1, 2, 3, 4}));
        QCOMPARE(voids, 1);
        QVERIFY(onMainThread);
    }

    // The owner goes away while its work runs on a shared pool: nothing is
    // published into it, nothing crashes, and the work itself completes.
    void destroyedOwnerIsNeverPublishedTo()
    {
        WorkPool pool(QThread::idealThreadCount());
        auto published = std::make_shared<std::atomic<int>>(0);
        auto finished = std::make_shared<std::atomic<int>>(0);
        for (int round = 0; round < 200; ++round) {
            auto* work = new BackgroundWork(&pool);
            work->latest(
                [finished] {
                    QThread::usleep(50);
                    ++*finished;
                    return 1;
                },
                [published](int) { ++*published; });
            work->each(
                [finished] {
                    ++*finished;
                    return 2;
                },
                [published](int) { ++*published; });
            if (round % 2)
                QThread::usleep(60); // sometimes after the result was posted
            delete work;
        }
        pool.waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(published->load(), 0);
        QCOMPARE(finished->load(), 400);
    }

    // Once the program is quitting, work stuck on its own pool (a hung file
    // system, say) is waited for until the deadline only: the owner goes,
    // the work is left to finish unobserved, and it is counted.
    void quittingWaitsForStuckWorkABoundedTime()
    {
        auto stuck = std::make_shared<QSemaphore>();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        const int before = BackgroundWork::leftRunning();
        BackgroundWork::setShutdownDeadline(QDeadlineTimer(100));
        {
            BackgroundWork work(1);
            work.each(
                [stuck, finished] {
                    stuck->acquire();
                    finished->store(true);
                },
                [] {});
            QThread::msleep(20);
        } // returns although the work still runs
        BackgroundWork::setShutdownDeadline(std::nullopt);
        QCOMPARE(BackgroundWork::leftRunning(), before + 1);
        QVERIFY(!finished->load());
        stuck->release();
        QTRY_VERIFY(finished->load());
    }

    // Work that only reads is not waited for at all once the program is
    // quitting: the running scan is left (however long the grace), and a
    // request still queued never starts.
    void quittingLeavesWorkThatOnlyReads()
    {
        auto stuck = std::make_shared<QSemaphore>();
        auto started = std::make_shared<QSemaphore>();
        auto ran = std::make_shared<std::atomic<int>>(0);
        const int before = BackgroundWork::leftRunning();
        BackgroundWork::setShutdownDeadline(QDeadlineTimer(std::chrono::hours(1)));
        {
            BackgroundWork work(1);
            work.setReadsOnly(true);
            for (int i = 0; i < 2; ++i)
                work.each(
                    [stuck, started, ran] {
                        started->release();
                        stuck->acquire();
                        ++*ran;
                    },
                    [] {});
            QVERIFY(started->tryAcquire(1, 10000));
        } // returns at once, the first read still running
        BackgroundWork::setShutdownDeadline(std::nullopt);
        QCOMPARE(BackgroundWork::leftRunning(), before + 1);
        stuck->release(2);
        QTRY_COMPARE(ran->load(), 1);
        QTest::qWait(50);
        QCOMPARE(ran->load(), 1); // the queued read was dropped
    }

    // What a long run kept is freed on a pool thread, not on the caller's;
    // what the caller still shares stays whole.
    void whatIsLetGoIsFreedElsewhere()
    {
        struct Noted {
            std::shared_ptr<std::atomic<QThread*>> freedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
            ~Noted()
            {
                if (freedOn)
                    *freedOn = QThread::currentThread();
            }
            Noted() = default;
            Noted(Noted&& other) noexcept
                : freedOn(std::exchange(other.freedOn, nullptr))
            {
            }
        };
        Noted noted;
        const auto freedOn = noted.freedOn;
        const QList<int> shared(100'000, 7);
        QList<int> kept = shared;
        letGoElsewhere(std::move(noted), std::move(kept));
        QTRY_VERIFY(freedOn->load() != nullptr);
        QVERIFY(freedOn->load() != QThread::currentThread());
        QCOMPARE(shared.size(), 100'000);
        QCOMPARE(shared.constLast(), 7);
    }
};

QTEST_GUILESS_MAIN(TestBackgroundWork)
#include "tst_BackgroundWork.moc"
