// The bottom bar of the Clean up tab: the rule that decides between the
// selection and a move to the Trash, the move's progress and result texts,
// the gained-space capsule, and one whole run over a temporary home's Trash:
// moved, one failure, the selection taking over and giving way, and the
// Trash emptied with the space gained.
#include "UI/Storage/SelectionBar.h"

#include "FakeAlertPresenter.h"
#include "Platform/Trash.h"
#include "ScreenImages.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "SystemCalls.h"
#include "TestHome.h"
#include "TrashCli.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/Storage/TrashRunBar.h"

#include <QtTest>
#include <memory>

#include <atomic>

using namespace sprylo;
using Run = TrashRunController::Run;
using PhaseKind = Run::Phase::Kind;

namespace {

QUrl url(int i)
{
    return QUrl::fromLocalFile(QStringLiteral("/h/item%1").arg(i));
}

Run run(int queued, int moved, int64_t failed, PhaseKind phase = PhaseKind::moving)
{
    Run r;
    for (int i = 0; i < queued; ++i)
        r.queued.insert(url(i));
    for (int i = 0; i < moved; ++i)
        r.moved.insert(url(i));
    r.failedCount = failed;
    r.phase.kind = phase;
    return r;
}

} // namespace

class TestTrashRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The bar names the item being moved now, never past the total.
    void progressNamesTheItemBeingMoved_data()
    {
        QTest::addColumn<Run>("run");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fraction");
        QTest::newRow("before any item finished") << run(5, 0, 0) << QStringLiteral("1 of 5") << 0.0;
        QTest::newRow("moved and failed both count") << run(5, 2, 1) << QStringLiteral("4 of 5") << 0.6;
        QTest::newRow("the last one moving") << run(5, 4, 0) << QStringLiteral("5 of 5") << 0.8;
        QTest::newRow("all done") << run(5, 5, 0) << QStringLiteral("5 of 5") << 1.0;
        QTest::newRow("empty queue") << run(0, 0, 0) << QStringLiteral("0 of 0") << 0.0;
    }
    void progressNamesTheItemBeingMoved()
    {
        QFETCH(Run, run);
        QFETCH(QString, text);
        QFETCH(double, fraction);
        QCOMPARE(TrashRunBar::progressText(run), text);
        QCOMPARE(TrashRunBar::progressFraction(run), fraction);
    }

    void movedDetailSaysWhatHappened_data()
    {
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("failed");
        QTest::addColumn<bool>("canPutBack");
        QTest::addColumn<QString>("detail");
        const QString empty = QStringLiteral(". Empty the Trash to give the space back to your disk.");
        QTest::newRow("one item") << 1 << 0 << true << QStringLiteral("1 item") + empty;
        QTest::newRow("with failures") << 3 << 1 << true
                                       << QStringLiteral("3 items") + empty
                + QStringLiteral(" 1 couldn’t be moved; the note at the top says why.");
        QTest::newRow("no put back") << 2 << 0 << false
                                     << QStringLiteral("2 items") + empty
                + QStringLiteral(" Put Back isn’t available for these, as Sprylo can’t control your file manager.");
        QTest::newRow("nothing moved") << 0 << 2 << false << QStringLiteral("The note at the top says why.");
    }
    void movedDetailSaysWhatHappened()
    {
        QFETCH(int, moved);
        QFETCH(int, failed);
        QFETCH(bool, canPutBack);
        QFETCH(QString, detail);
        QCOMPARE(TrashRunBar::movedDetail(moved, failed, canPutBack), detail);
    }

    // A moving run is shown whatever is ticked; a finished one only while
    // nothing is, so a new selection takes its place until it is emptied.
    void runOrSelection_data()
    {
        QTest::addColumn<std::optional<Run>>("run");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("showsRun");
        QTest::newRow("no run") << std::optional<Run>() << true << false;
        QTest::newRow("moving, items ticked") << std::optional<Run>(run(2, 0, 0)) << true << true;
        QTest::newRow("moving, nothing ticked") << std::optional<Run>(run(2, 0, 0)) << false << true;
        QTest::newRow("moved, items ticked") << std::optional<Run>(run(2, 2, 0, PhaseKind::moved)) << true << false;
        QTest::newRow("moved, nothing ticked") << std::optional<Run>(run(2, 2, 0, PhaseKind::moved)) << false << true;
        QTest::newRow("emptied, items ticked") << std::optional<Run>(run(2, 2, 0, PhaseKind::emptied)) << true << false;
        QTest::newRow("emptied, nothing ticked") << std::optional<Run>(run(2, 2, 0, PhaseKind::emptied)) << false << true;
    }
    void runOrSelection()
    {
        QFETCH(std::optional<Run>, run);
        QFETCH(bool, ticked);
        QFETCH(bool, showsRun);
        const QSet<ItemUrl> selection = ticked ? QSet<ItemUrl> {url(9)} : QSet<ItemUrl>();
        QCOMPARE(SelectionBar::shownRun(run, selection).has_value(), showsRun);
    }

    // Before growing the used part covers what was used before emptying;
    // after, it shrinks and the gained stretch follows it. Nothing leaves
    // the track, whatever the readings.
    void gainedSpaceStaysInItsTrack_data()
    {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint64>("before");
        QTest::addColumn<quint64>("after");
        QTest::addColumn<double>("grown");
        QTest::addColumn<QRectF>("used");
        QTest::addColumn<QRectF>("gained");
        QTest::newRow("gained, before growing")
            << quint64(100) << quint64(20) << quint64(50) << 0.0 << QRectF(0, 0, 80, 8) << QRectF(50, 0, 30, 8);
        QTest::newRow("gained, grown") << quint64(100) << quint64(20) << quint64(50) << 1.0 << QRectF(0, 0, 50, 8)
                                       << QRectF(50, 0, 30, 8);
        QTest::newRow("free space shrank: no gained part, used keeps its width")
            << quint64(100) << quint64(50) << quint64(40) << 1.0 << QRectF(0, 0, 60, 8) << QRectF(60, 0, 0, 8);
        QTest::newRow("free above the total")
            << quint64(100) << quint64(90) << quint64(130) << 1.0 << QRectF(0, 0, 0, 8) << QRectF(0, 0, 40, 8);
        QTest::newRow("gain larger than the track")
            << quint64(100) << quint64(0) << quint64(250) << 0.0 << QRectF(0, 0, 100, 8) << QRectF(0, 0, 100, 8);
        QTest::newRow("no total") << quint64(0) << quint64(0) << quint64(0) << 1.0 << QRectF(0, 0, 100, 8) << QRectF(100, 0, 0, 8);
    }
    void gainedSpaceStaysInItsTrack()
    {
        QFETCH(quint64, total);
        QFETCH(quint64, before);
        QFETCH(quint64, after);
        QFETCH(double, grown);
        QFETCH(QRectF, used);
        QFETCH(QRectF, gained);
        const auto l = MeterBar::gainedLayout(QSizeF(100, 8), total, before, after, grown);
        QCOMPARE(l.used, used);
        QCOMPARE(l.gained, gained);
        for (const QRectF& part : {l.used, l.gained}) {
            QVERIFY(part.left() >= 0);
            QVERIFY(part.right() <= 100);
        }
    }

    void reducedMotionGrowsAtOnce()
    {
        std::unique_ptr<MeterBar> owned(MeterBar::gained(100, 20, 50, MeterBar::levelStyle()));
        MeterBar& bar = *owned;
        Appearance::setFor(&bar, Appearance(Appearance::Scheme::light, true));
        bar.resize(180, 8);
        bar.show();
        QVERIFY(bar.isGrown());
        std::unique_ptr<MeterBar> ownedMoving(MeterBar::gained(100, 20, 50, MeterBar::levelStyle()));
        MeterBar& moving = *ownedMoving;
        Appearance::setFor(&moving, Appearance(Appearance::Scheme::light, false));
        moving.show();
        QVERIFY(!moving.isGrown());
        QTRY_VERIFY(moving.isGrown());
    }

    // The count is of ticked URLs; the size only of those the engine knows.
    void selectionRowCountsAndSizes()
    {
        test::TestHome home;
        const QString a = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/one/a.bin"), 2'000'000);
        test::StorageTestEngine fixture(home.path(), {test::fixedRule(QStringLiteral("one"), {a})});
        StorageEngine& engine = fixture.make();
        engine.scanCleanupCandidates();
        engine.waitForIdle();
        const uint64_t size = engine.model().candidates().first().bytes();
        SelectionBar bar(engine.parts());
        QVERIFY(!SelectionBar::isWanted(engine.parts()));
        engine.cleanupSelection().setSelection({QUrl::fromLocalFile(a), QUrl::fromLocalFile(QStringLiteral("/nowhere/known"))});
        QVERIFY(SelectionBar::isWanted(engine.parts()));
        QCOMPARE(bar.summaryLabel()->text(), SelectionBar::summary(2, size));
        QVERIFY(bar.summaryLabel()->text().startsWith(QStringLiteral("2 selected · ")));
        QVERIFY(!bar.runBar());
        QCOMPARE(bar.moveButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
        bar.deselectButton()->click();
        QVERIFY(engine.cleanupSelection().selection().isEmpty());
        QVERIFY(!SelectionBar::isWanted(engine.parts()));
    }

    // One run from the bar: it moves what it can, says what failed, gives way
    // to the items left ticked, comes back when they are unticked, and after
    // emptying shows what the disk gained. trash-list sees what moved.
    void wholeRunFromTheBar()
    {
        if (!test::TrashCli::available())
            QSKIP("trash-cli is not installed");
        test::TestHome home;
        test::FakeAlertPresenter alerts(0); // "Empty Trash"
        const QString a = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/one/a.bin"), 3'000'000);
        const QString b = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/two/b.bin"), 2'000'000);
        const QString stuck = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/three/stuck.bin"), 1'500'000);
        test::StorageTestEngine fixture(home.path(),
                                        {test::fixedRule(QStringLiteral("one"), {a}), test::fixedRule(QStringLiteral("two"), {b}),
                                         test::fixedRule(QStringLiteral("three"), {stuck})});
        // The disk gains 2 GB once the Trash is being emptied.
        const test::SystemCalls::RemovalSeen emptying(QFile::encodeName(Trash::homeTrash() + QStringLiteral("/files")));
        fixture.sources.startupVolume = [emptied = emptying.flag()] {
            return std::optional<VolumeCapacity>(
                VolumeCapacity {500'000'000'000, emptied->load() ? uint64_t(102'000'000'000) : uint64_t(100'000'000'000)});
        };
        StorageEngine& engine = fixture.make();
        engine.setVolume(fixture.sources.startupVolume());
        engine.scanCleanupCandidates();
        engine.waitForIdle();
        QCOMPARE(engine.model().candidates().size(), 3);
        // Saved again since the scan: the move refuses it.
        QFile saved(stuck);
        QVERIFY(saved.open(QIODevice::ReadWrite));
        QVERIFY(saved.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        saved.close();

        SelectionBar bar(engine.parts());
        engine.cleanupSelection().setSelection({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(stuck)});
        bar.moveButton()->click();
        QTRY_VERIFY(engine.trashRuns().run() && engine.trashRuns().run()->phase.kind == PhaseKind::moved);
        engine.waitForIdle();

        // The item that failed stays ticked, so the selection row shows it at once.
        QCOMPARE(engine.cleanupSelection().selection(), QSet<ItemUrl> {QUrl::fromLocalFile(stuck)});
        QVERIFY(!bar.runBar());
        QVERIFY(bar.summaryLabel()->text().startsWith(QStringLiteral("1 selected · ")));
        QVERIFY(engine.outcome() && !engine.outcome()->isSuccess);

        engine.cleanupSelection().setSelection({});
        QVERIFY(bar.runBar());
        TrashRunBar* runBar = bar.runBar();
        QCOMPARE(runBar->symbolName(), QStringLiteral("checkmark.circle.fill"));
        QVERIFY(runBar->titleLabel()->text().startsWith(QStringLiteral("Moved ")));
        QVERIFY(runBar->detailLabel()->text().startsWith(QStringLiteral("2 items. ")));
        QVERIFY(runBar->detailLabel()->text().contains(QStringLiteral(" 1 couldn’t be moved; the note at the top says why.")));
        QVERIFY(runBar->showButton() && runBar->emptyButton() && runBar->closeButton());
        QCOMPARE(test::TrashCli::listedPaths(home.path()), (QStringList {a, b}));

        runBar->emptyButton()->click();
        QTRY_VERIFY(engine.trashRuns().run() && engine.trashRuns().run()->phase.kind == PhaseKind::emptied);
        QTRY_COMPARE(runBar->symbolName(), QStringLiteral("internaldrive.fill"));
        QCOMPARE(runBar->titleLabel()->text(), QStringLiteral("Your disk gained 2 GB"));
        QCOMPARE(runBar->detailLabel()->text(), QStringLiteral("100 GB → 102 GB free"));
        QVERIFY(runBar->gainedBar());
        QVERIFY(test::TrashCli::listedPaths(home.path()).isEmpty());

        runBar->closeButton()->click();
        QVERIFY(!engine.trashRuns().run());
        QVERIFY(!SelectionBar::isWanted(engine.parts()));
        engine.waitForIdle();
    }

    // While moving there is no close button and the meter follows the items.
    void movingStateShowsProgressWithoutClose()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        Run moving = run(4, 1, 1);
        moving.movedBytes = 3'000'000;
        TrashRunBar bar(moving, std::nullopt, engine.parts());
        QCOMPARE(bar.progressLabel()->text(), QStringLiteral("3 of 4"));
        QCOMPARE(bar.amountLabel()->text(), QStringLiteral("3 MB"));
        QCOMPARE(bar.meter()->fraction(), 0.5);
        QVERIFY(!bar.closeButton());
        QVERIFY(bar.symbolName().isEmpty());

        // Steps that come quicker than the figures are shown: the first
        // shows at once, the last a moment later, and a step past them
        // once its moment comes.
        Run step = run(4, 2, 1);
        step.movedBytes = 4'000'000;
        bar.setRun(step, std::nullopt);
        Run last = run(4, 3, 0);
        last.movedBytes = 5'000'000;
        bar.setRun(last, std::nullopt);
        QTRY_COMPARE(bar.amountLabel()->text(), QStringLiteral("5 MB"));
        QCOMPARE(bar.progressLabel()->text(), QStringLiteral("4 of 4"));
        QTRY_COMPARE(bar.meter()->fraction(), 0.75);

        Run nothing = run(2, 0, 2, PhaseKind::moved);
        bar.setRun(nothing, std::nullopt);
        QCOMPARE(bar.symbolName(), QStringLiteral("exclamationmark.triangle.fill"));
        QCOMPARE(bar.titleLabel()->text(), QStringLiteral("Nothing was moved"));
        QVERIFY(!bar.showButton());
        QVERIFY(!bar.emptyButton());
        QVERIFY(bar.closeButton());

        Run emptied = run(2, 2, 0, PhaseKind::emptied);
        emptied.phase.gainedBytes = 1'000'000;
        bar.setRun(emptied, std::nullopt);
        QVERIFY(!bar.gainedBar()); // no volume known: the texts alone
        QCOMPARE(bar.titleLabel()->text(), QStringLiteral("Your disk gained 1 MB"));
    }

    // The Trash folders of the other disks are emptied too: what they gained
    // follows this disk's gain, or, when this disk gained nothing, is all
    // the bar tells, without this disk's unchanged free space.
    void emptiedStateTellsEveryDisk_data()
    {
        QTest::addColumn<quint64>("gained");
        QTest::addColumn<quint64>("others");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail"); // empty: no figures of this disk
        QTest::addColumn<bool>("freeShown"); // the disk's free space shows what the run's items gave back
        QTest::newRow("this disk") << quint64(2'000'000'000) << quint64(0) << QStringLiteral("Your disk gained 2 GB")
                                   << QStringLiteral("100 GB → 102 GB free") << true;
        QTest::newRow("this disk and others") << quint64(2'000'000'000) << quint64(160'000'000)
                                              << QStringLiteral("Your disk gained 2 GB, and 160 MB on other disks")
                                              << QStringLiteral("100 GB → 102 GB free") << true;
        QTest::newRow("other disks only") << quint64(0) << quint64(160'000'000) << QStringLiteral("Other disks gained 160 MB")
                                          << QString() << true;
        // The emptying took something else from this disk too: the run's
        // items gave back what removing them freed, and the disk's before
        // and after, which hold the rest, are not the run's to show.
        QTest::newRow("what the run's items freed")
            << quint64(251'700'000) << quint64(0) << QStringLiteral("Your disk gained 251.7 MB") << QString() << false;
    }
    void emptiedStateTellsEveryDisk()
    {
        QFETCH(quint64, gained);
        QFETCH(quint64, others);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, freeShown);
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        Run emptied = run(2, 2, 0, PhaseKind::emptied);
        emptied.phase = freeShown ? Run::Phase {PhaseKind::emptied, gained, 100'000'000'000, 100'000'000'000 + gained, others}
                                  : Run::Phase {PhaseKind::emptied, gained, 0, 0, others};
        TrashRunBar bar(emptied, VolumeCapacity {500'000'000'000, 100'000'000'000 + gained}, engine.parts());
        const QString name = QString::fromUtf8(QTest::currentDataTag())
                                 .replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-"));
        for (const int width : {420, 900}) {
            bar.resize(width, 56);
            QVERIFY(test::saveScreens(bar, QStringLiteral("trash-run-emptied-%1-%2").arg(name).arg(width)));
        }
        QCOMPARE(bar.titleLabel()->text(), title);
        QCOMPARE(bar.detailLabel() ? bar.detailLabel()->text() : QString(), detail);
        QCOMPARE(bar.gainedBar() != nullptr, !detail.isEmpty());
        QCOMPARE(bar.accessibleName(), detail.isEmpty() ? title : title + QStringLiteral(", ") + detail);
    }
};

QTEST_MAIN(TestTrashRun)
#include "tst_TrashRun.moc"
