// The home page over live engines fed by the test: what it shows for the
// pressure and the disk, the work it starts as it comes on screen, where its
// buttons lead, the remedy banner, and screens at three pressures.
#include "HomeEngines.h"
#include "PressureLogFixture.h"
#include "ScreenImages.h"
#include "SpryloNowRig.h"
#include "TestHome.h"
#include "UI/Components/Rows/FindingList.h"
#include "UI/Components/Widgets/ColorDot.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/ImpactStrip.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/Overview/OverviewTimelineCard.h"
#include "UI/Overview/OverviewView.h"
#include "UI/SpryloNow/SpryloNowCard.h"

#include <QAbstractButton>
#include <QtTest>

using namespace sprylo;

namespace {

// Drives the real home page through a Page fixture that owns the test home, the engines and the
// view, so no state passes from one test to the next. A test pushes a volume, a memory reading, a
// log or an outcome into the engines and reads the page's widgets straight after, without asking
// the view to update. Building the view starts no work; showing it reads the disk and may start
// scans, so tests that depend on a finished scan wait for it.
constexpr uint64_t MiB = 1024 * 1024;

// The size is given in MiB and stored in bytes: 2100 becomes 2,202,009,600. The pid doubles as the
// group's id, so two apps in one reading need different pids.
ProcessGroup app(const QString& name, uint64_t mib, int32_t pid)
{
    ProcessGroup g;
    g.id = pid;
    g.name = name;
    g.footprintBytes = mib * MiB;
    g.isApplication = true;
    return g;
}

// A plan with one suggested app, the least that gives the fix engine something to offer.
SpryloPlan plan()
{
    SpryloPlan p;
    SpryloPlan::Item item;
    item.app = AppCandidate {10, QStringLiteral("Thunderbird"), QStringLiteral("org.mozilla.Thunderbird"), 1240 * MiB, false, 0};
    item.reason = SpryloPlan::Reason::unused(11'400);
    item.isSuggested = true;
    p.items << item;
    return p;
}

// Member order matters. The engines are built from home's path, so home comes first; the view is
// destroyed first, while the engines it points to still exist. The volume callback holds this, so
// a Page must stay where it was built.
struct Page {
    test::TestHome home;
    test::HomeEngines e {home.path()};
    test::SpryloNowRig fix;
    // What the page is told when it asks for the startup disk, here 42% free. A test that wants
    // another answer sets it before showing the view.
    std::optional<VolumeCapacity> volume = VolumeCapacity {1'000'000'000'000, 420'000'000'000};
    std::unique_ptr<OverviewView> view;

    explicit Page(bool withFix = false)
    {
        SummaryParts parts;
        parts.sampler = &e.sampler;
        parts.diagnostics = e.diagnostics.get();
        parts.storage = &e.storage;
        parts.timeline = &e.timeline;
        // The rig exists either way; a null engine makes a page without the one-click fix.
        parts.spryloNow = withFix ? fix.engine.get() : nullptr;
        parts.impact = &e.impact;
        parts.navigator = &e.navigator;
        parts.clock = &e.clock;
        // Reads the member at the time of the call, so later changes count, and copies the answer
        // to the engines so that both hold the same volume.
        parts.startupVolume = [this] {
            e.volume = volume;
            return volume;
        };
        view = std::make_unique<OverviewView>(parts);
        view->resize(820, 900);
    }
};

} // namespace

class TestOverviewView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    // The live page follows the rules: memory first, then a critical disk,
    // and no dial or memory sentence without a reading.
    void heroFollowsTheEngines()
    {
        Page page;
        CheckUpHero* hero = page.view->hero();
        // With nothing fed yet the title is already the good one; only the dial and the dot wait
        // for a reading.
        QCOMPARE(hero->titleLabel()->text(), QStringLiteral("Your computer is in good shape"));
        QVERIFY(hero->gauge()->isHidden());
        QVERIFY(hero->dot()->isHidden());

        // 20 of 500 GB is 4% free, a critical disk. It takes the title from memory at warning,
        // while the dial and the sentence still speak of memory.
        page.e.setVolume(VolumeCapacity {500'000'000'000, 20'000'000'000});
        page.e.show(test::memoryAt(PressureLevel::warning, 71.4), {app("Firefox", 2100, 300)});
        // The outer parentheses keep the macro from splitting the braced value at its comma.
        QCOMPARE(hero->status(), (CheckUpHero::Status {"Your system disk is almost full", &Palette::critical}));
        QVERIFY(!hero->gauge()->isHidden());
        QCOMPARE(hero->gauge()->value(), QStringLiteral("71%"));
        QCOMPARE(hero->sentenceLabel()->text(), QStringLiteral("The system is working to keep up. Firefox is using the most."));

        // The disk is still at 4%, but critical memory outranks it.
        page.e.show(test::memoryAt(PressureLevel::critical, 93));
        QCOMPARE(hero->titleLabel()->text(), QStringLiteral("Memory is critically low"));
        QVERIFY(hero->impactStrip()->isHidden());
        page.e.impact.recordMovedToTrash(2'400'000'000, ImpactEntry::Source::cleanup, page.e.clock.now());
        QVERIFY(!hero->impactStrip()->isHidden());
        QCOMPARE(hero->impactStrip()->accessibleName(), QStringLiteral("Sprylo so far: Moved 2.4 GB to the Trash"));
    }

    // Coming on screen it reads the disk and starts the scans that are
    // missing or more than 600 s old, never one that is running.
    void comingOnScreenRefreshesWhatIsStale()
    {
        Page page;
        // Nothing has read the disk yet, so the volume found after show() comes from coming on
        // screen.
        QVERIFY(!page.e.storage.volume());
        page.view->show();
        QCOMPARE(page.e.storage.volume(), page.volume);
        QVERIFY(page.e.diagnostics->isScanning());
        QVERIFY(page.e.storage.cleanupScan().isScanning());
        // Both scans must end here, or the next show could not tell a new scan from the first one
        // still running.
        QTRY_VERIFY_WITH_TIMEOUT(!page.e.diagnostics->isScanning() && !page.e.storage.cleanupScan().isScanning(), 10'000);
        QCOMPARE(page.view->header()->infoButton()->text(),
                 QStringLiteral("Checked 0 seconds ago. Every recommendation shows the reading behind it."));
        page.view->hide();

        // A result exactly 600 s old still counts as fresh; the extra millisecond further down
        // makes both stale.
        page.e.clock.advance(600);
        page.view->show();
        QVERIFY(!page.e.diagnostics->isScanning());
        QVERIFY(!page.e.storage.cleanupScan().isScanning());
        page.view->hide();

        page.e.clock.advance(0.001);
        page.view->show();
        QVERIFY(page.e.diagnostics->isScanning());
        QVERIFY(page.e.storage.cleanupScan().isScanning());
        QTRY_VERIFY_WITH_TIMEOUT(!page.e.diagnostics->isScanning() && !page.e.storage.cleanupScan().isScanning(), 10'000);
    }

    void buttonsLeadToTheirPages()
    {
        Page page;
        page.view->show();
        page.view->hero()->checkUpButton()->click();
        QCOMPARE(page.e.navigator.page(), AppPage::checkUp(CheckUpScope::everything));
        QCOMPARE(page.e.presented, 1);

        // Clears the check-up page, so the next click starts from a navigator with no page open.
        page.e.navigator.setPage(std::nullopt);
        QVERIFY(!page.view->timelineCard()->isHidden()); // no report yet: recording
        page.view->timelineCard()->openButton()->click();
        QCOMPARE(page.e.navigator.section(), AppSection::memory);
        QCOMPARE(page.e.navigator.tab(AppSection::memory), SectionTab::memoryHistory);
        QCOMPARE(page.e.presented, 1); // the window is on screen already
    }

    // Under pressure the one-click fix's card stands under the hero and opens the fix.
    void fixCardUnderPressure()
    {
        Page page(true);
        page.view->show();
        // The card does not exist at all without pressure, so the test is for null and not for a
        // hidden widget.
        QVERIFY(!page.view->spryloNowCard());
        page.fix.engine->show(plan());
        page.e.show(test::memoryAt(PressureLevel::warning, 72));
        QVERIFY(page.view->spryloNowCard());
        page.fix.engine->show(plan()); // the plan it refreshed under pressure found nothing on the fake desktop
        page.view->spryloNowCard()->button()->click();
        QCOMPARE(page.e.navigator.page(), AppPage::spryloNow());
        QCOMPARE(page.e.presented, 1);
        // Calm alone removes the card; the test does not withdraw the plan.
        page.e.show(test::memoryAt(PressureLevel::normal, 30));
        QVERIFY(!page.view->spryloNowCard());
    }

    // The remedy's outcome shows until it is dismissed; dismissing clears it for good.
    void remedyBannerUntilDismissed()
    {
        Page page;
        QVERIFY(!page.view->outcomeBanner());
        page.e.diagnostics->setLastRemedyOutcome(
            DiagnosticsEngine::RemedyOutcome {QUuid::createUuid(), "Turned off 2 updaters.", true});
        QVERIFY(page.view->outcomeBanner());
        QCOMPARE(page.view->outcomeBanner()->messageLabel()->text(), QStringLiteral("Turned off 2 updaters."));
        page.view->outcomeBanner()->dismissButton()->click();
        // The engine's own copy must go too, as the banner is drawn from it.
        QVERIFY(!page.e.diagnostics->lastRemedyOutcome());
        QVERIFY(!page.view->outcomeBanner());
    }

    // Before the first scan only the label; then the findings, or that there is nothing to change.
    void recommendations()
    {
        Page page;
        // List and empty state both hidden means not scanned yet. After a scan exactly one of them
        // shows: the empty state at 50% free, the list with one finding at 3%.
        QVERIFY(page.view->findingList()->isHidden());
        QVERIFY(page.view->emptyState()->isHidden());
        page.e.setVolume(VolumeCapacity {1'000'000'000'000, 500'000'000'000});
        page.e.scanDiagnostics();
        QVERIFY(page.view->findingList()->isHidden());
        QVERIFY(!page.view->emptyState()->isHidden());
        page.e.setVolume(VolumeCapacity {1'000'000'000'000, 30'000'000'000});
        page.e.scanDiagnostics();
        QVERIFY(!page.view->findingList()->isHidden());
        QCOMPARE(page.view->findingList()->rows().size(), 1);
        QVERIFY(page.view->emptyState()->isHidden());
    }

    // The page at calm, tight and critical memory, light and dark, for a person to look at.
    void screens_data()
    {
        QTest::addColumn<PressureLevel>("level");
        QTest::addColumn<double>("percent");
        QTest::addColumn<uint64_t>("available");
        // The cast gives the literal the column's exact type, which Qt Test checks as the row is
        // filled.
        QTest::newRow("normal") << PressureLevel::normal << 34.0 << uint64_t(420'000'000'000);
        QTest::newRow("warning") << PressureLevel::warning << 71.0 << uint64_t(80'000'000'000);
        QTest::newRow("critical") << PressureLevel::critical << 92.0 << uint64_t(38'000'000'000);
    }
    void screens()
    {
        QFETCH(PressureLevel, level);
        QFETCH(double, percent);
        QFETCH(uint64_t, available);
        Page page(true);
        // Set before show(), which is when the page asks for it. The three rows leave 42%, 8% and
        // 3.8% free.
        page.volume = VolumeCapacity {1'000'000'000'000, available};
        const QDateTime now = page.e.clock.now();
        QByteArray log;
        // One line a minute, oldest first, 181 in all from three hours ago up to now.
        for (int minute = 180; minute >= 0; --minute) {
            // Two critical stretches: minutes 111 to 101 ago, blamed on Firefox, and 35 to 31 ago,
            // blamed on Slack. Calm lines vary between 30 and 36 percent.
            const bool slow = (minute > 100 && minute < 112) || (minute > 30 && minute < 36);
            log += test::pressureLogLine(now.addSecs(-60 * minute), slow ? PressureLevel::critical : PressureLevel::normal,
                                         slow ? 91 : 30 + minute % 7, slow ? 3ULL << 30 : 1ULL << 30,
                                         {{slow && minute > 90 ? QStringLiteral("Firefox") : QStringLiteral("Slack"), 3ULL << 30}});
        }
        page.e.writeLog(log);
        page.e.impact.recordMovedToTrash(2'400'000'000, ImpactEntry::Source::cleanup, now);
        page.e.impact.recordStartupItems(2, ImpactEntry::Source::startupItems, now);
        page.view->show();
        page.fix.engine->show(plan());
        page.e.show(test::memoryAt(level, percent), {app("Firefox", 2100, 300)});
        QTRY_VERIFY_WITH_TIMEOUT(!page.e.diagnostics->isScanning() && !page.e.storage.cleanupScan().isScanning(), 10'000);
        // A reading under pressure can make the engine replace its plan with an empty one, so the
        // plan is put back before the picture is taken.
        page.fix.engine->show(plan());
        // The dial is still moving after a new reading; a picture taken now could catch it
        // halfway.
        QTRY_VERIFY(!page.view->hero()->gauge()->isSettling());
        // Grows the view to the height its content asks for, so the image holds the whole page and
        // not just the part that fits in 900.
        page.view->resize(820, page.view->content()->sizeHint().height());
        QVERIFY(test::saveScreens(*page.view, QStringLiteral("home-") + QString::fromLatin1(QTest::currentDataTag())));
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included below
// or the test does not link.
QTEST_MAIN(TestOverviewView)
#include "tst_OverviewView.moc"
