// The guide's pages drawn from a first look, with a fake access probe: what
// each step shows and offers, passing over the access step when access is
// granted, watching for a grant, the reported steps and the finish, and
// images of the three pages in light and dark under the build folder.
#include "UI/Onboarding/OnboardingView.h"

#include "ScreenImages.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;
using Step = OnboardingView::Step;
using Ending = OnboardingView::Ending;

namespace {

// Whether the home folder can be read, as the test decides.
struct FakeAccess {
    // Shared pointers let the test and the functions handed to the view look at the same values.
    // The test can change the answer while the view is running and read the counts afterwards.
    std::shared_ptr<bool> granted = std::make_shared<bool>(false);
    std::shared_ptr<int> asked = std::make_shared<int>(0);
    std::shared_ptr<int> grants = std::make_shared<int>(0);

    // The functions capture copies of the pointers and not this, so they stay valid after the
    // FakeAccess is gone; some tests pass FakeAccess().access() from a temporary. The second
    // function only counts: asking for the grant does not grant anything, the test does that
    // itself.
    OnboardingView::Access access() const
    {
        return {[g = granted, a = asked] {
                    ++*a;
                    return *g;
                },
                [n = grants] { ++*n; }};
    }
};

// Has every measurement, so nothing is pending and four findings result. Memory is a warning and
// the caches are reclaimable. The disk is fine, since 61 GB free is more than a tenth of 512 GB,
// and the top application is neutral.
FirstLook measured()
{
    FirstLook look;
    FirstLook::Memory memory;
    memory.level = PressureLevel::warning;
    memory.percent = 71;
    memory.topApp = QStringLiteral("Firefox");
    memory.topAppBytes = 3'400'000'000;
    look.memory = memory;
    look.clearableCacheBytes = 2'310'000'000;
    look.volume = VolumeCapacity {512'000'000'000, 61'000'000'000};
    look.visibleHomeBytes = 88'400'000'000;
    return look;
}

// The buttons of the footer that are shown, left to right.
QStringList footer(const OnboardingView& view)
{
    // isHidden() tells whether a button itself was hidden, whatever the state of its window, so
    // the result does not depend on the view being on screen. The order is the one in the list
    // below.
    QStringList shown;
    for (QAbstractButton* b : {view.backButton(), view.doneButton(), view.checkUpButton(), view.primaryButton()})
        if (!b->isHidden())
            shown << b->text();
    return shown;
}

} // namespace

// The tests build the guide on any step they like and drive it through its buttons. Signal spies
// are connected before show(), because the first step is reported only when the view comes on
// screen.
class TestOnboardingView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixes the font before any view is built, so that text widths and the saved images do not
    // vary with the desktop's own font.
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void eachStepShowsItsTitleAndButtons_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        // Only the access step depends on the grant, so it appears twice; its main button turns
        // from "Skip for Now" into "Continue". The last page replaces the main button with "Done"
        // and "Check up now".
        QTest::newRow("welcome") << Step::welcome << false << "Every slow computer has a reason" << QStringList({"Get started"});
        QTest::newRow("access missing") << Step::fullDiskAccess << false << "Let Sprylo see your home folder"
                                        << QStringList({"Back", "Skip for Now"});
        QTest::newRow("access granted") << Step::fullDiskAccess << true << "Sprylo can see everything"
                                        << QStringList({"Back", "Continue"});
        QTest::newRow("your computer") << Step::yourMac << false << "Here’s your computer"
                                       << QStringList({"Back", "Done", "Check up now"});
    }
    void eachStepShowsItsTitleAndButtons()
    {
        QFETCH(Step, step);
        QFETCH(bool, granted);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        FakeAccess fake;
        *fake.granted = granted;
        OnboardingView view(step, measured(), fake.access());
        view.show();
        // The window has the same size on each step, whatever the length of its text.
        QCOMPARE(view.size(), QSize(560, 540));
        QCOMPARE(view.pageTitle(), title);
        QCOMPARE(footer(view), buttons);
        // The access page speaks of what is missing only while it is.
        if (step == Step::fullDiskAccess) {
            QCOMPARE(view.accessActions()->isVisible(), !granted);
            QCOMPARE(view.accessSymbol()->name(),
                     granted ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("lock.shield"));
            QCOMPARE(view.isWatchingAccess(), !granted); // a granted page runs no watcher
        }
    }

    void grantedAccessPassesOverItsStep()
    {
        FakeAccess fake;
        *fake.granted = true;
        OnboardingView view(Step::welcome, FirstLook(), fake.access());
        QSignalSpy steps(&view, &OnboardingView::stepChanged);
        view.show();
        // With access granted from the start the access step is not counted either, so the dots
        // speak of two steps.
        QCOMPARE(view.stepDots()->accessibleName(), QStringLiteral("Step 1 of 2"));
        view.primaryButton()->click();
        QCOMPARE(view.step(), Step::yourMac);
        QCOMPARE(view.stepDots()->accessibleName(), QStringLiteral("Step 2 of 2"));
        view.backButton()->click();
        QCOMPARE(view.step(), Step::welcome);
        // Three reports: welcome on showing, the last page after the click, and welcome again on
        // going back, which passes over the access step too.
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.at(0).at(0).value<Step>(), Step::welcome); // reported as it came on screen
        QCOMPARE(steps.at(1).at(0).value<Step>(), Step::yourMac);
    }

    void withoutAccessTheGuideWalksAllThreeSteps()
    {
        FakeAccess fake;
        OnboardingView view(Step::welcome, FirstLook(), fake.access());
        QSignalSpy steps(&view, &OnboardingView::stepChanged);
        view.show();
        view.primaryButton()->click();
        QCOMPARE(view.step(), Step::fullDiskAccess);
        QCOMPARE(view.stepDots()->accessibleName(), QStringLiteral("Step 2 of 3"));
        // Access is still missing, so this press skips the step; the guide must not hold anybody
        // there.
        view.primaryButton()->click();
        QCOMPARE(view.step(), Step::yourMac);
        QVERIFY(view.primaryButton()->isHidden());
        view.backButton()->click();
        view.backButton()->click();
        QCOMPARE(view.step(), Step::welcome);
        QVERIFY(view.backButton()->isHidden());
        // Welcome, access, last page, access and welcome make five: going back passes through the
        // access step as well when access is missing.
        QCOMPARE(steps.size(), 5);
        // The copy button hands the grant to its way; nothing else happens.
        view.primaryButton()->click();
        view.grantButton()->click();
        // The request was made once, but the fake still reports no access, so the page stays on
        // its step.
        QCOMPARE(*fake.grants, 1);
        QCOMPARE(view.step(), Step::fullDiskAccess);
    }

    void theWatcherNoticesAGrantOnceAndStops()
    {
        FakeAccess fake;
        OnboardingView view(Step::fullDiskAccess, FirstLook(), fake.access());
        QSignalSpy granted(&view, &OnboardingView::accessGranted);
        view.show();
        QVERIFY(view.isWatchingAccess());
        // The test calls the watcher's check directly, so it does not have to wait for a timer.
        view.checkAccess(); // a tick while still missing changes nothing
        QCOMPARE(granted.size(), 0);
        QCOMPARE(view.primaryButton()->text(), QStringLiteral("Skip for Now"));

        *fake.granted = true;
        view.checkAccess();
        // The signal comes once, on the change from missing to granted. The same check stops the
        // watcher and redraws the page.
        QCOMPARE(granted.size(), 1);
        QVERIFY(view.hasFullDiskAccess());
        QVERIFY(!view.isWatchingAccess());
        QCOMPARE(view.pageTitle(), QStringLiteral("Sprylo can see everything"));
        QCOMPARE(view.primaryButton()->text(), QStringLiteral("Continue"));
        QVERIFY(!view.accessActions()->isVisible());

        // Taken back later: the page keeps what it saw.
        *fake.granted = false;
        // A grant is remembered: a later check that finds access gone neither turns the page back
        // nor reports a second time.
        view.checkAccess();
        QVERIFY(view.hasFullDiskAccess());
        QCOMPARE(granted.size(), 1);
    }

    void recheckingFlipsThePageOnlyAfterAGrant()
    {
        FakeAccess fake;
        OnboardingView view(Step::fullDiskAccess, FirstLook(), fake.access());
        QSignalSpy granted(&view, &OnboardingView::accessGranted);
        view.show();
        // Pressing the button while access is missing must leave the page as it is; after the
        // grant the same press has the full effect, signal and stopped watcher included.
        view.recheckButton()->click();
        QVERIFY(!view.hasFullDiskAccess());
        *fake.granted = true;
        view.recheckButton()->click();
        QVERIFY(view.hasFullDiskAccess());
        QCOMPARE(granted.size(), 1);
        QVERIFY(!view.isWatchingAccess());
        // Leaving the page stops the watcher; coming back to it does not restart it once granted.
        view.primaryButton()->click();
        view.backButton()->click();
        QVERIFY(!view.isWatchingAccess());
    }

    // Watching needs the access page in front, the window on screen and access still missing.
    // Going back ends it, returning starts it again and hiding the window ends it, so no check
    // runs unseen.
    void leavingTheAccessPageStopsWatching()
    {
        FakeAccess fake;
        OnboardingView view(Step::fullDiskAccess, FirstLook(), fake.access());
        view.show();
        QVERIFY(view.isWatchingAccess());
        view.backButton()->click();
        QVERIFY(!view.isWatchingAccess());
        view.primaryButton()->click();
        QVERIFY(view.isWatchingAccess());
        view.hide();
        QVERIFY(!view.isWatchingAccess());
    }

    void finishingReportsTheChoiceAndTheEnding()
    {
        // The temporary FakeAccess is gone after this line; the view keeps its shared values
        // alive.
        OnboardingView view(Step::yourMac, measured(), FakeAccess().access());
        QSignalSpy finished(&view, &OnboardingView::finished);
        view.show();
        // Opening at login is on unless the user turns it off.
        QVERIFY(view.opensAtLogin());
        QCOMPARE(view.openAtLoginBox()->text(), QString("Open Sprylo at login")); // as in Settings
        // The view reports the ending and leaves closing to its owner, so one view can finish
        // twice here. Each report carries the box as it stands at that click: first true with
        // checkUp, then, after the box is cleared, false with done.
        view.checkUpButton()->click();
        view.openAtLoginBox()->click();
        view.doneButton()->click();
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(finished.at(0).at(1).value<Ending>(), Ending::checkUp);
        QCOMPARE(finished.at(1).at(0).toBool(), false);
        QCOMPARE(finished.at(1).at(1).value<Ending>(), Ending::done);
    }

    void returnPressesThePagesMainButton()
    {
        FakeAccess fake;
        *fake.granted = true;
        OnboardingView view(Step::welcome, FirstLook(), fake.access());
        QSignalSpy finished(&view, &OnboardingView::finished);
        view.show();
        view.activateWindow();
        // Key presses depend on the active window, so the test waits for activation before it
        // sends Return.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.step(), Step::yourMac);
        // On the last page Return means "Check up now" and not "Done".
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(1).value<Ending>(), Ending::checkUp);
    }

    // Goes from nothing measured, through disk and caches, to a complete look. Each setLook()
    // replaces the whole look, and the rows, subtitle and status line follow it.
    void aResumedLastPageFillsInAsTheMeasurementsLand()
    {
        OnboardingView view(Step::yourMac, FirstLook(), FakeAccess().access());
        view.show();
        QCOMPARE(view.pageSubtitle(), QStringLiteral("Sprylo is still looking. The rest fills in as it lands."));
        using Row = QPair<QString, QString>;
        // Pending lines take rows in the card too, with an empty detail text.
        QCOMPARE(view.cardRows(), QList<Row>({{"Reading memory…", ""}, {"Calculating caches…", ""}}));
        QCOMPARE(view.scanStatus()->text(), QStringLiteral("Taking a first look at your computer while you read…"));

        FirstLook look;
        // A tenth of 512 GB is 51.2, shown as about 51 GB. The 3 GB free are less than half of
        // that, so the disk is critical and comes first.
        look.volume = VolumeCapacity {512'000'000'000, 3'000'000'000};
        // Zero is a finished measurement, so the caches show as lean while memory is still waited
        // for, below the findings.
        look.clearableCacheBytes = 0;
        view.setLook(look);
        QCOMPARE(view.cardRows(),
                 QList<Row>({{"Your system disk is almost full", "3 GB free. The system needs about 51\u00A0GB to work well."},
                             {"Your caches are already lean", "Nothing worth clearing right now."},
                             {"Reading memory…", ""}}));

        view.setLook(measured());
        QCOMPARE(view.pageSubtitle(), QStringLiteral("What Sprylo found in its first look."));
        // Memory, caches, disk and top application, with no pending line left.
        QCOMPARE(view.cardRows().size(), 4);
        QCOMPARE(view.scanStatus()->text(), QStringLiteral("First look done. Your results are on the last page."));

        // A new figure for the same findings changes the row where it stands.
        QWidget* memoryRow = view.findChild<QWidget*>(QStringLiteral("memory"));
        QVERIFY(memoryRow);
        FirstLook later = measured();
        later.memory->percent = 93;
        later.memory->level = PressureLevel::critical;
        view.setLook(later);
        QCOMPARE(view.findChild<QWidget*>(QStringLiteral("memory")), memoryRow);
        // The accessible name joins title and detail, so it has to change along with the figures.
        QCOMPARE(memoryRow->accessibleName(),
                 QStringLiteral("Memory is critically low, 93% memory pressure. The system may start closing apps."));
    }

    void screens()
    {
        FakeAccess fake;
        // Each page is paired with the name its images are saved under. The fake grants nothing,
        // so the access page is drawn in its missing state.
        const QList<QPair<Step, QString>> pages {{Step::welcome, "onboarding-welcome"},
                                                 {Step::fullDiskAccess, "onboarding-access"},
                                                 {Step::yourMac, "onboarding-your-computer"}};
        for (const auto& [step, name] : pages) {
            // A fresh view for each page keeps the state of one picture out of the next.
            OnboardingView view(step, measured(), fake.access());
            view.show();
            QVERIFY(test::saveScreens(view, name));
        }
        // Still measuring, resumed on the last page.
        OnboardingView pending(Step::yourMac, FirstLook(), fake.access());
        pending.show();
        QVERIFY(test::saveScreens(pending, QStringLiteral("onboarding-your-computer-pending")));
    }
};

QTEST_MAIN(TestOnboardingView)
#include "tst_OnboardingView.moc"
