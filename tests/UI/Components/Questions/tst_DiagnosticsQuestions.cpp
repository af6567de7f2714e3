/*
 * Checks how a remedy gets from the user's answer to the engine, with a fake presenter standing in
 * for the dialogs. Each test builds its own engine, hands it a remedy through DiagnosticsQuestions
 * and keeps that remedy's completion callback, so the engine stays busy until the test calls it.
 * What happens in that busy spell is the main concern: further requests must neither run nor
 * replace the one under way. The event loop has to turn after completion before the engine is idle
 * again.
 */
#include "UI/Components/Questions/DiagnosticsQuestions.h"

#include "Core/Clock.h"
#include "DiagnosticsSources.h"
#include "FakeAlertPresenter.h"
#include "Impact/ImpactLog.h"
#include "TestHome.h"
#include "TestSettings.h"

#include <QtTest>

using namespace sprylo;

namespace {

// An engine over empty fixture sources in a home of its own.
struct Rig {
    // Order matters here: the settings file lives under home, and the engine is given raw pointers
    // to settings and impact. Members are destroyed in reverse, so the engine goes before what it
    // points to.
    test::TestHome home;
    ImpactLog impact {std::nullopt, nullptr};
    std::unique_ptr<Settings> settings = test::iniSettings(home.path() + QStringLiteral("/settings.ini"));
    DiagnosticsEngine engine {Services {.clock = &Clock::system(), .settings = settings.get(), .impactLog = &impact},
                              test::diagnosticsSources(nullptr, {}), DiagnosticsEngine::Options()};
};

} // namespace

class TestDiagnosticsQuestions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A remedy with a question runs only on its button; while one runs, a
    // second is not even asked; one without a question runs at once.
    void remediesRunOnlyWhenTheUserAgrees()
    {
        Rig rig;
        DiagnosticsEngine& engine = rig.engine;

        int runs = 0;
        // Holds the callback passed to perform. Until it is called the remedy counts as running,
        // which lets the test decide how long that lasts.
        std::function<void(RemedyResult)> finish;
        Finding::Remedy relaunch;
        relaunch.label = QStringLiteral("Relaunch");
        relaunch.confirmation = QStringLiteral("Firefox quits and opens again with its windows.");
        relaunch.requiresConfirmation = true;
        relaunch.perform = [&](RemedyContext&, std::function<void(RemedyResult)> done) {
            ++runs;
            finish = std::move(done);
        };

        // The answer is an index into the alert's buttons, here Relaunch at 0 and Cancel at 1.
        test::FakeAlertPresenter dialogs(1); // "Cancel"
        DiagnosticsQuestions::apply(engine, relaunch, QStringLiteral("Relaunch Firefox?"));
        QCOMPARE(dialogs.shown.size(), 1);
        const Alert asked = dialogs.shown.first();
        QCOMPARE(asked.message, QStringLiteral("Relaunch Firefox?"));
        QCOMPARE(asked.informativeText, relaunch.confirmation);
        QCOMPARE(asked.style, Alert::Style::warning);
        QCOMPARE(asked.buttons, (QStringList {"Relaunch", "Cancel"}));
        QCOMPARE(runs, 0);
        QVERIFY(!engine.isApplyingRemedy());

        dialogs.answer = 0;
        DiagnosticsQuestions::apply(engine, relaunch, QStringLiteral("Relaunch Firefox?"));
        QCOMPARE(runs, 1);
        QVERIFY(engine.isApplyingRemedy());
        // Asked again while the first run is unfinished. The count of 2 is the cancelled question
        // plus the accepted one, so this call added no dialog.
        DiagnosticsQuestions::apply(engine, relaunch, QStringLiteral("Relaunch Firefox?"));
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(runs, 1);
        finish(RemedyResult::success(QStringLiteral("Relaunched Firefox.")));
        QTRY_VERIFY(!engine.isApplyingRemedy()); // once the scan that follows is in
        QCOMPARE(engine.lastRemedyOutcome()->message, QStringLiteral("Relaunched Firefox."));

        // Sets no confirmation and calls done inside perform, so runs goes from 1 to 2 before
        // apply returns. The engine must be idle by now, or this would be turned away too.
        Finding::Remedy opening;
        opening.perform = [&runs](RemedyContext&, std::function<void(RemedyResult)> done) {
            ++runs;
            done(RemedyResult::success(QString()));
        };
        DiagnosticsQuestions::apply(engine, opening, QStringLiteral("Open Storage"));
        QCOMPARE(runs, 2);
        QCOMPARE(dialogs.shown.size(), 2);
    }

    // Updaters chosen in a review while another fix runs are not dropped in
    // silence: the page says they were not turned off.
    void aTurnOffWhileAnotherFixRunsIsSaid()
    {
        Rig rig;
        DiagnosticsEngine& engine = rig.engine;
        std::function<void(RemedyResult)> finish;
        Finding::Remedy slow;
        slow.label = QStringLiteral("Relaunch");
        slow.confirmation = QStringLiteral("Firefox quits and opens again with its windows.");
        slow.requiresConfirmation = true;
        slow.perform = [&finish](RemedyContext&, std::function<void(RemedyResult)> done) { finish = std::move(done); };
        test::FakeAlertPresenter dialogs(0);
        DiagnosticsQuestions::apply(engine, slow, QStringLiteral("Relaunch Firefox?"));
        QVERIFY(engine.isApplyingRemedy());

        LaunchItem updater;
        updater.label = QStringLiteral("tool-updater.timer");
        updater.scope = LaunchItem::Scope::userAgent;
        // The refusal is recorded before turnOff returns, so the outcome is checked without
        // waiting. The slow remedy has not finished, so this outcome can only come from the
        // refusal.
        DiagnosticsQuestions::turnOff(engine, {{QStringLiteral("Tool"), QVariant::fromValue(updater)}});
        QVERIFY(engine.lastRemedyOutcome());
        QVERIFY(!engine.lastRemedyOutcome()->isSuccess);
        QCOMPARE(engine.lastRemedyOutcome()->message,
                 QStringLiteral("The updaters weren’t turned off, as another fix was under way. Try again in a moment."));
        // Ends the held remedy and waits for idle, so the rig is not torn down with work still
        // under way.
        finish(RemedyResult::success(QString()));
        QTRY_VERIFY(!engine.isApplyingRemedy());
    }
};

// Supplies a main with an application object, whose event loop QTRY_VERIFY turns while it waits.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDiagnosticsQuestions)
#include "tst_DiagnosticsQuestions.moc"
