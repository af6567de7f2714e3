// The first-run window over live engines in a temporary home: whether the
// guide is due, the step it resumes at (only a whole number from 0 to 2 is
// taken), the keys it writes, and which closes complete it: the user's close
// and finishing do; a close while the program or the session ends does not.
#include "UI/Onboarding/OnboardingWindowController.h"

#include "FakeClock.h"
#include "ScriptedSampler.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "UI/Onboarding/LiveOnboardingView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

using namespace sprylo;
using Step = OnboardingView::Step;
using Ending = OnboardingView::Ending;

namespace {

// The close button of the window manager: a close from the window system.
void closeAsTheUser(QWidget* window)
{
    // Sent to the native window handle instead of the widget, so it enters where the window
    // system's own close would. The handle is null until the widget has a native window, so call
    // this only after show(). sendEvent() delivers before it returns, and the caller can check the
    // result on its next line.
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

// Held as QVariant so that a key never written (an invalid value) differs from one stored as false
// or 0. The tests on closing rely on that difference.
struct Keys {
    QVariant completed;
    QVariant resume;
    QVariant tip;
};

// The braces fill Keys by position and all three fields have the same type, so a changed order
// here would still compile and mix the keys up.
Keys keys(const Settings& settings)
{
    return {settings.value(SettingKey::hasCompletedOnboarding), settings.value(SettingKey::onboardingResumePage),
            settings.value(SettingKey::gaugeTipPending)};
}

} // namespace

class TestOnboardingWindowController : public QObject {
    Q_OBJECT
    test::TestHome m_home;
    test::FakeClock m_clock;
    // Qt Test runs every row on one object, so this counter gives each row its own ini file.
    // Without it a row would read the keys an earlier row wrote.
    int m_run = 0;

    // A fresh store, sampler and storage engine for each case.
    struct Rig {
        std::unique_ptr<Settings> settings;
        test::ScriptedSampler sampler;
        test::StorageTestEngine storage;
        // Declared after the settings, sampler and storage it is given references to, so it is
        // destroyed before them.
        std::unique_ptr<OnboardingWindowController> controller;
        // One entry for each call of the login callback, so a test can tell "never asked" from
        // "asked with false".
        QList<bool> loginChoices;

        Rig(const QString& home, const QString& name, const Clock& clock)
            : settings(test::iniSettings(home + QLatin1Char('/') + name + QStringLiteral(".ini")))
            , sampler(clock)
            , storage(home)
        {
            storage.make();
            controller = std::make_unique<OnboardingWindowController>(*settings);
            // Captures this, so a Rig must stay at one address for as long as its controller
            // lives.
            controller->setOpensAtLogin([this](bool on) {
                loginChoices << on;
                return on;
            });
            // The first function answers whether access is granted, the second does nothing.
            // Granted is the default here, which is why a click on the welcome goes from step 0 to
            // 2. A test that needs a refusal replaces the pair before show().
            controller->setAccess({[] { return true; }, [] {}});
        }
        // With no step given, the controller picks the page itself: the stored one if there is
        // one, otherwise the welcome.
        void show(std::optional<Step> step = std::nullopt) { controller->show(*sampler.raw, storage.engine(), step); }
        OnboardingView* view() const { return controller->content()->view(); }
    };

    // Files are named 1.ini, 2.ini and so on, apart from the due-N.ini files of
    // whenTheGuideIsDue(), which draw on the same counter.
    std::unique_ptr<Rig> rig() { return std::make_unique<Rig>(m_home.path(), QString::number(++m_run), m_clock); }

private Q_SLOTS:
    void whenTheGuideIsDue_data()
    {
        // An invalid QVariant in this column or the next means the key is not written at all.
        QTest::addColumn<QVariant>("completed");
        QTest::addColumn<QVariant>("resume");
        QTest::addColumn<bool>("launchedBefore");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("step"); // -1: no stored step to resume at
        QTest::newRow("first start") << QVariant() << QVariant() << false << true << -1;
        // Completion wins over a stored step: the guide is not due, although resumeStep() still
        // reads 1.
        QTest::newRow("completed, a step stored") << QVariant(true) << QVariant(1) << false << false << 1;
        QTest::newRow("completed as text") << QVariant("true") << QVariant() << false << false << -1;
        // Having been started before, with no step to resume, is enough to keep the guide away
        // even though it was never completed.
        QTest::newRow("started before, no step") << QVariant() << QVariant() << true << false << -1;
        QTest::newRow("last page stored") << QVariant() << QVariant(2) << true << true << 2;
        QTest::newRow("step as its text") << QVariant() << QVariant("1") << true << true << 1;
        // The steps end at 2. A refused step counts as none, so with an earlier start on record
        // the guide is not due.
        QTest::newRow("past the last step") << QVariant() << QVariant(3) << true << false << -1;
        QTest::newRow("below the first") << QVariant() << QVariant(-1) << true << false << -1;
        QTest::newRow("a word") << QVariant() << QVariant("welcome") << true << false << -1;
        // Must be refused, not cut down to 1, which would open the second page.
        QTest::newRow("not whole") << QVariant() << QVariant("1.5") << true << false << -1;
        // The same bad value as two rows above but with no earlier start: it is ignored and the
        // guide is due as on a first start.
        QTest::newRow("a word, first start") << QVariant() << QVariant("welcome") << false << true << -1;
    }
    void whenTheGuideIsDue()
    {
        QFETCH(QVariant, completed);
        QFETCH(QVariant, resume);
        QFETCH(bool, launchedBefore);
        QFETCH(bool, shown);
        QFETCH(int, step);
        auto settings = test::iniSettings(m_home.path() + QStringLiteral("/due-%1.ini").arg(++m_run));
        if (completed.isValid())
            settings->setValue(SettingKey::hasCompletedOnboarding, completed);
        if (resume.isValid())
            settings->setValue(SettingKey::onboardingResumePage, resume);
        if (launchedBefore)
            settings->setValue(SettingKey::hasLaunchedBefore, true);
        // Writes the keys out before a second store opens the same path. That path uses m_run as
        // it stands; another increment would name a file that does not exist.
        settings->sync();
        // Read back from the file, as the next start reads it.
        auto reread = test::iniSettings(m_home.path() + QStringLiteral("/due-%1.ini").arg(m_run));
        QCOMPARE(OnboardingWindowController::shouldShow(*reread), shown);
        const auto stored = OnboardingWindowController::resumeStep(*reread);
        // No valid step lies below 0, so -1 can stand for "none" without hiding a real result.
        QCOMPARE(stored ? int(*stored) : -1, step);
    }

    void aFreshGuideStartsAtTheWelcomeAndStoresEachStep()
    {
        auto r = rig();
        // Attached before show(), so the count of 0 at the end covers the window's whole time
        // open.
        QSignalSpy closed(r->controller.get(), &OnboardingWindowController::closed);
        r->show();
        QWidget* window = r->controller->window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Welcome to Sprylo"));
        QCOMPARE(window->size(), QSize(560, 540)); // the window is its content
        QCOMPARE(r->view()->step(), Step::welcome);
        QCOMPARE(r->settings->value(SettingKey::onboardingResumePage).toInt(), 0);
        r->view()->primaryButton()->click();
        QCOMPARE(r->settings->value(SettingKey::onboardingResumePage).toInt(), 2); // access granted: passed over
        // The live view asked for what the first look needs.
        QCOMPARE(r->controller->content()->refreshes(), 1);
        // The scan ends later, so this runs the event loop until a result is there. The next check
        // depends on it: a measured 0 bytes is not the same as no value.
        QTRY_VERIFY(r->storage.engine().cleanupScan().lastScan().has_value());
        QCOMPARE(r->controller->content()->look().clearableCacheBytes, std::optional<uint64_t>(0));
        QCOMPARE(closed.size(), 0);
    }

    // The user's close: the window manager's close button, or Escape.
    void theUsersCloseCompletesTheGuide_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("the close button") << false;
        QTest::newRow("Escape") << true;
    }
    void theUsersCloseCompletesTheGuide()
    {
        QFETCH(bool, byEscape);
        auto r = rig();
        QSignalSpy closed(r->controller.get(), &OnboardingWindowController::closed);
        QSignalSpy finished(r->controller.get(), &OnboardingWindowController::finished);
        // Opens on step 1 so that a resume key exists, which the close then has to remove.
        r->show(Step::fullDiskAccess);
        QCOMPARE(r->settings->value(SettingKey::onboardingResumePage).toInt(), 1);
        if (byEscape) {
            // Without an active window there may be no focus widget to send the key to.
            QVERIFY(QTest::qWaitForWindowActive(r->controller->window()));
            // The key goes to a child of this window, so Escape has to work from wherever the
            // focus is inside it.
            QVERIFY(r->controller->window()->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            closeAsTheUser(r->controller->window());
        }
        // The controller has let go of its window by the time the close returns.
        QVERIFY(!r->controller->window());
        QCOMPARE(keys(*r->settings).completed.toBool(), true);
        // Removed, not reset to 0: a stored 0 would be a valid step to resume at.
        QVERIFY(!keys(*r->settings).resume.isValid());
        QCOMPARE(keys(*r->settings).tip.toBool(), true);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(finished.size(), 0);
        QVERIFY(r->loginChoices.isEmpty()); // only finishing applies the choice
        QVERIFY(!OnboardingWindowController::shouldShow(*r->settings));
    }

    void closesThatAreNotTheUsersKeepTheStep_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the session ends") << "session";
        QTest::newRow("the program quits") << "quit";
        QTest::newRow("the program closes it") << "program";
    }
    void closesThatAreNotTheUsersKeepTheStep()
    {
        QFETCH(QString, how);
        auto r = rig();
        QSignalSpy closed(r->controller.get(), &OnboardingWindowController::closed);
        r->show(Step::fullDiskAccess);
        QWidget* window = r->controller->window();
        if (how == QLatin1String("session")) {
            // The desktop ends the session: Sprylo hears it first, then its window is closed.
            r->controller->applicationWillTerminate();
            // The very event that completes the guide in theUsersCloseCompletesTheGuide(). Only
            // the applicationWillTerminate() call before it makes the step survive, so that order
            // matters.
            closeAsTheUser(window);
        } else if (how == QLatin1String("quit")) {
            // Ctrl+Q, or the system asking the program to end: the windows close on the Quit event.
            QEvent quit(QEvent::Quit);
            // Sent to the application object, not to the controller, which must notice it there by
            // itself; isTerminating() below shows that it did.
            QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
            // Handling the Quit event may already have closed the window, hence the check before
            // closing it here.
            if (r->controller->window())
                r->controller->window()->close();
            QVERIFY(r->controller->isTerminating());
        } else {
            // A close from code with no ending announced still emits closed, but it does not count
            // as the user's.
            window->close();
        }
        QCOMPARE(closed.size(), 1);
        QVERIFY(!keys(*r->settings).completed.isValid());
        QCOMPARE(keys(*r->settings).resume.toInt(), 1);
        QVERIFY(!keys(*r->settings).tip.isValid());
        // The next start comes back to the same page.
        QVERIFY(OnboardingWindowController::shouldShow(*r->settings));
        QCOMPARE(OnboardingWindowController::resumeStep(*r->settings), std::optional(Step::fullDiskAccess));
    }

    void finishingAppliesTheChoiceClosesAndThenReportsTheEnding_data()
    {
        QTest::addColumn<bool>("opensAtLogin");
        QTest::addColumn<bool>("checkUp");
        QTest::newRow("done, not at login") << false << false;
        QTest::newRow("check up now, at login") << true << true;
    }
    void finishingAppliesTheChoiceClosesAndThenReportsTheEnding()
    {
        QFETCH(bool, opensAtLogin);
        QFETCH(bool, checkUp);
        auto r = rig();
        // One list for both signals, because two spies would give the counts but not which came
        // first.
        QStringList order;
        connect(r->controller.get(), &OnboardingWindowController::closed, this, [&order] { order << "closed"; });
        connect(r->controller.get(), &OnboardingWindowController::finished, this,
                [&order](Ending e) { order << (e == Ending::checkUp ? "checkUp" : "done"); });
        r->show(Step::yourMac);
        // The box starts ticked, so one click clears it for the false row and the true row leaves
        // it alone.
        if (!opensAtLogin)
            r->view()->openAtLoginBox()->click();
        (checkUp ? r->view()->checkUpButton() : r->view()->doneButton())->click();
        // Exactly one call, carrying the state of the box at the moment of finishing.
        QCOMPARE(r->loginChoices, QList<bool>({opensAtLogin}));
        QCOMPARE(order, QStringList({"closed", checkUp ? "checkUp" : "done"}));
        QCOMPARE(keys(*r->settings).completed.toBool(), true);
        QVERIFY(!keys(*r->settings).resume.isValid());
        QCOMPARE(keys(*r->settings).tip.toBool(), true);
        QVERIFY(!r->controller->window());
    }

    void aGrantStartsTheMeasurementsAgain()
    {
        auto r = rig();
        // Shared with the callback, so the test can change the answer after the controller has
        // taken the function.
        auto granted = std::make_shared<bool>(false);
        r->controller->setAccess({[granted] { return *granted; }, [] {}});
        r->show(Step::fullDiskAccess);
        QCOMPARE(r->controller->content()->refreshes(), 1);
        *granted = true;
        // Asks again with the window open. The change from refused to granted brings the second
        // refresh; the first came from opening.
        r->view()->checkAccess();
        QCOMPARE(r->controller->content()->refreshes(), 2); // the home map and the scan see what the grant opened
    }

    void aResumedGuideOpensOnItsStoredPage()
    {
        auto r = rig();
        // Written before show(), which gets no step here and so has to read this one.
        r->settings->setValue(SettingKey::onboardingResumePage, 2);
        r->show();
        QCOMPARE(r->view()->step(), Step::yourMac);
        // Shown again while open: the same window comes forward.
        QWidget* window = r->controller->window();
        // The step asked for is ignored while the window is open: the view stays on yourMac
        // instead of jumping to the welcome.
        r->show(Step::welcome);
        QCOMPARE(r->controller->window(), window);
        QCOMPARE(r->view()->step(), Step::yourMac);
    }
};

QTEST_MAIN(TestOnboardingWindowController)
#include "tst_OnboardingWindowController.moc"
