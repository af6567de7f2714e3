/*
 * Checks the widgets of the one-click fix page: the texts they show, what clicks and keys do, and
 * how they follow the engine. The text tests call static functions with plans and runs built by
 * hand, one table row at a time. The others fill a SpryloNowRig's fake system with apps, let the
 * engine make a plan from them, then work the view and read the outcome back from the engine.
 * Apps, busy states and memory readings have to be set before the refresh or run that uses them.
 */
#include "Services/AppNavigator.h"
#include "SpryloNow/SpryloNowReason.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/Components/Widgets/PageBackButton.h"
#include "UI/Components/Widgets/PressureDropGauge.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/ResultEntrance.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/SpryloNow/BusyAppsAlert.h"
#include "UI/SpryloNow/QuitAppsList.h"
#include "UI/SpryloNow/SpryloItemRow.h"
#include "UI/SpryloNow/SpryloNowCard.h"
#include "UI/SpryloNow/SpryloNowPage.h"
#include "UI/SpryloNow/SpryloNowView.h"
#include "UI/SpryloNow/SpryloResultView.h"
#include "UI/Window/MainWindowContent.h"
#include "UI/Window/MainWindowController.h"

#include "FakeAlertPresenter.h"
#include "SpryloNowRig.h"
#include "TestSettings.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace sprylo;
using test::FakeSpryloNowSystem;
using Item = SpryloPlan::Item;
using Reason = SpryloPlan::Reason;
using LeftOpen = SpryloNowEngine::LeftOpen;
using ClosedApp = SpryloNowEngine::ClosedApp;

namespace {

// Counts one kind of event a widget receives.
class EventCounter : public QObject {
public:
    // The count lives with the caller and is held by reference, so it has to outlive this object.
    // Qt drops the filter by itself when either object is destroyed.
    EventCounter(QObject* watched, QEvent::Type type, int& count)
        : m_type(type)
        , m_count(count)
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++m_count;
        // False passes the event on to the widget, so counting does not change what the widget
        // does.
        return false;
    }

private:
    QEvent::Type m_type;
    int& m_count;
};

} // namespace

namespace {

constexpr uint64_t MiB = 1024 * 1024;
// 64-bit like MiB, because 8 * GiB, used below for runs, is more than 32 bits can hold.
constexpr uint64_t GiB = 1024 * MiB;

// The defaults describe an idle app to quit that is not suggested. No call in this file passes
// bytes or pid, so each item holds 512 MiB under pid 1; that is enough for texts, but not for
// anything that tells apps apart by pid.
Item item(const QString& name, Reason reason, bool suggested = false, SpryloPlan::Action action = SpryloPlan::Action::quit,
          std::optional<SpryloPlan::Caution> caution = std::nullopt, std::optional<AppActivity> busy = std::nullopt,
          uint64_t bytes = 512 * MiB, int32_t pid = 1)
{
    Item i;
    i.app = AppCandidate {pid, name, QStringLiteral("org.example.") + name, bytes, false, 0};
    i.action = action;
    i.reason = reason;
    i.isSuggested = suggested;
    i.caution = caution;
    i.busy = busy;
    return i;
}

// The amount given back is before minus after. Passing {} for handled means that no app quit,
// which the result texts treat differently from a run that freed nothing. The fixed UTC time keeps
// the runs independent of the clock and time zone.
SpryloRun run(uint64_t before, uint64_t after, QStringList handled = {QStringLiteral("Mail")}, QStringList stillOpen = {})
{
    return SpryloRun {QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC), before, after, 72, 31, handled, stillOpen};
}

// Shared by the list of closed apps and the result texts: one app left open because it was using
// 45% CPU.
const QList<LeftOpen> busyEditor {{QStringLiteral("Editor"), AppActivity::usingCPU(45)}};

} // namespace

// Qt Test calls the private slots in the order they are declared, and runs a slot once for each
// row of its _data twin. Tests that need an engine build their own rig, so plans and selections do
// not leak from one to the next.
class TestSpryloNowViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Set once before any widget exists. The test of the shrinking explanation compares text
    // widths, which depend on the font family.
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void rowReasons_data()
    {
        QTest::addColumn<Item>("item");
        QTest::addColumn<QString>("text");
        using C = SpryloPlan::Caution;
        // 1536 MiB is 1.5 GiB. The sentence about tabs comes with the relaunch action.
        QTest::newRow("grew") << item("Chrome", Reason::grew(1536 * MiB), false, SpryloPlan::Action::relaunch)
                              << QStringLiteral("Grew by 1.5 GiB in the last few hours. Your tabs come back after the relaunch.");
        QTest::newRow("open") << item("Mail", Reason::open()) << QStringLiteral("Open in the background, idle now");
        // Reason::unused takes seconds: 5400 is 1 hr 30 min. A suggested item also gets "and idle
        // now", while the unticked ones below say why they are not ticked.
        QTest::newRow("unused, ticked") << item("Mail", Reason::unused(5400), true)
                                        << QStringLiteral("Not used for 1 hr 30 min and idle now");
        QTest::newRow("may be playing") << item("Spotify", Reason::unused(7200), false, SpryloPlan::Action::quit, C::mayBePlaying)
                                        << QStringLiteral("Not used for 2 hr. May be playing audio or in a call, so not ticked.");
        QTest::newRow("may lose tabs") << item("Firefox", Reason::unused(7200), false, SpryloPlan::Action::quit, C::mayLoseTabs)
                                       << QStringLiteral(
                                              "Not used for 2 hr. Its tabs may not reopen after it quits, so not ticked.");
        // Neither suggested nor given a caution, so there is no cause to name and the text just
        // says that the row was not ticked.
        QTest::newRow("busy, not ticked") << item("Mail", Reason::unused(3600))
                                          << QStringLiteral("Not used for 1 hr. Not ticked for you.");
        // Being beyond asking replaces the reason: the item is Reason::open(), yet the text says
        // nothing of it being idle in the background.
        Item unreachable = item("Writer", Reason::open());
        unreachable.app.canBeAsked = false;
        QTest::newRow("cannot be asked") << unreachable << QStringLiteral("Can\u2019t be asked to quit on this desktop");
    }

    void rowReasons()
    {
        QFETCH(Item, item);
        QFETCH(QString, text);
        QCOMPARE(SpryloItemRow::reason(item), text);
    }

    void aRowShowsWhatKeepsItBusyAndTogglesAnywhere()
    {
        // What keeps the app busy takes the place of its reason: the detail line shows the sound,
        // not the two hours without use.
        SpryloItemRow row(
            item("Music", Reason::unused(7200), false, SpryloPlan::Action::quit, std::nullopt, AppActivity::playingSound()),
            false, std::nullopt);
        row.resize(500, 60);
        QCOMPARE(row.detailLabel()->text(), QStringLiteral("Playing or recording sound"));
        QCOMPARE(row.tick()->accessibleName(), QStringLiteral("Quit Music"));
        QVERIFY(!row.hasIcon());
        QSignalSpy toggled(&row, &SpryloItemRow::toggled);
        // The resize makes sure that this point lies inside the row. The click goes to the row
        // rather than to its tick, and has to emit one signal and select it.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(300, 30));
        QCOMPARE(toggled.count(), 1);
        QVERIFY(row.isSelected());
    }

    // The promise "each app quits normally" holds for every row that can be
    // ticked: one the desktop gives no way to ask cannot be.
    void aRowThatCannotBeAskedCannotBeTicked()
    {
        // Also busy, and passed as selected below, so the row has to overrule both: it drops the
        // selection, and its text names the desktop's limit rather than the 30% CPU.
        Item writer = item("Writer", Reason::open(), false, SpryloPlan::Action::quit, std::nullopt, AppActivity::usingCPU(30));
        writer.app.canBeAsked = false;
        SpryloItemRow row(writer, true, std::nullopt);
        row.resize(500, 60);
        QVERIFY(!row.tick()->isEnabled());
        QVERIFY(!row.isSelected());
        QCOMPARE(row.detailLabel()->text(), QStringLiteral("Can\u2019t be asked to quit on this desktop"));
        QSignalSpy toggled(&row, &SpryloItemRow::toggled);
        // Disabling the tick is not enough, because a click anywhere on the row toggles it too.
        // This makes sure that path is closed as well.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(300, 30));
        QCOMPARE(toggled.count(), 0);
    }

    void mainButtonAndFootnote_data()
    {
        QTest::addColumn<QList<Item>>("ticked");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("footnote");
        // Both items keep the default 512 MiB, so one gives "It holds up to 512 MiB" and two give
        // "They hold up to 1 GiB".
        const Item relaunch = item("Chrome", Reason::grew(GiB), false, SpryloPlan::Action::relaunch);
        const Item quit = item("Mail", Reason::open());
        QTest::newRow("none") << QList<Item>() << QStringLiteral("Choose apps to quit")
                              << QStringLiteral("Tick the apps you\u2019re done with.");
        QTest::newRow("one relaunch") << QList<Item> {relaunch} << QStringLiteral("Relaunch 1 app")
                                      << QStringLiteral(
                                             "It holds up to 512 MiB. Sprylo then measures how much memory actually came back.");
        // "Relaunch" is used when all the ticked apps are relaunched. One app that quits among
        // them turns the label into "Quit".
        QTest::newRow("relaunch and quit") << QList<Item> {relaunch, quit} << QStringLiteral("Quit 2 apps")
                                           << QStringLiteral(
                                                  "They hold up to 1 GiB. Sprylo then measures how much memory actually came back.");
        QTest::newRow("two relaunches") << QList<Item> {relaunch, relaunch} << QStringLiteral("Relaunch 2 apps")
                                        << QStringLiteral(
                                               "They hold up to 1 GiB. Sprylo then measures how much memory actually came back.");
    }

    void mainButtonAndFootnote()
    {
        QFETCH(QList<Item>, ticked);
        QFETCH(QString, label);
        QFETCH(QString, footnote);
        // footnote() is handed the total instead of adding it up itself, so the sum here has to
        // cover the same items as the list.
        uint64_t bytes = 0;
        for (const Item& i : ticked)
            bytes += i.app.bytes;
        QCOMPARE(SpryloNowView::quitLabel(ticked), label);
        QCOMPARE(SpryloNowView::footnote(ticked, bytes), footnote);
    }

    void choosingFollowsTheEngine()
    {
        test::SpryloNowRig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        r.system->add(20, QStringLiteral("Editor"), QStringLiteral("org.example.Editor"), 700 * MiB);
        r.system->add(30, QStringLiteral("Viewer"), QStringLiteral("org.example.Viewer"), 400 * MiB);
        // Built before the engine has a plan, so the rows below can only come from the view
        // following the engine's changes.
        SpryloNowView view(*r.engine, std::nullopt, false);
        QVERIFY(view.rows().isEmpty()); // the spinner until a plan comes
        r.refresh();
        QCOMPARE(view.rows().size(), 3);
        // Dividers stand between rows, so three rows have two.
        QCOMPARE(view.dividerCount(), 2);
        // The refresh has ticked all three idle apps by itself; no selection was made here.
        QCOMPARE(view.quitButton()->text(), QStringLiteral("Quit 3 apps"));

        r.engine->setSelection({});
        QVERIFY(!view.quitButton()->isEnabled());
        QCOMPARE(view.quitButton()->text(), QStringLiteral("Choose apps to quit"));
        QCOMPARE(view.footnoteLabel()->text(), QStringLiteral("Tick the apps you\u2019re done with."));
        view.show();
        // Return reaches for the main button from the keyboard. With nothing ticked it must not
        // start a run, so the phase stays at choosing.
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(r.engine->phase(), SpryloNowEngine::Phase::choosing());

        // The second row is Editor, pid 20. The click goes through the view, and the engine's
        // selection shows that it arrived there.
        view.rows().at(1)->tick()->click();
        QCOMPARE(r.engine->selection(), QSet<int32_t> {20});
        QCOMPARE(view.quitButton()->text(), QStringLiteral("Quit 1 app"));

        // Nothing worth quitting: the empty state and no button.
        r.system->remove(10);
        r.system->remove(20);
        r.system->remove(30);
        // Without rows there is no main button either: quitButton() is null from here on, so code
        // that uses it has to check first.
        r.refresh();
        QVERIFY(view.rows().isEmpty());
        QVERIFY(!view.quitButton());
        QVERIFY(view.body()->findChild<EmptyStateView*>());
    }

    void busyTickedAppsAreAskedAbout()
    {
        test::SpryloNowRig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        r.system->add(20, QStringLiteral("Music"), QStringLiteral("org.example.Music"), 700 * MiB);
        // Set before the refresh, so that the plan is made with Music already known to be playing.
        r.system->setBusy({{20, AppActivity::playingSound()}});
        r.refresh();
        // Both are ticked by hand, so the run meets a busy app whatever the plan suggested.
        r.engine->setSelection({10, 20});
        SpryloNowView view(*r.engine, std::nullopt, false);

        // The number is the index of the button the presenter presses: 0 is "Keep open", 1 is
        // "Quit anyway". Only the busy app is asked about, though Mail is ticked too.
        test::FakeAlertPresenter keep(0);
        view.confirmAndRun();
        QCOMPARE(keep.shown.size(), 1);
        QCOMPARE(keep.shown.first().message, QStringLiteral("Music looks busy"));
        // Keeping the busy app open unticks it and starts nothing: Mail stays ticked, and the user
        // has to press the button again to quit it.
        QCOMPARE(r.engine->selection(), QSet<int32_t> {10});
        QCOMPARE(r.engine->phase(), SpryloNowEngine::Phase::choosing());

        // The answer above took Music out of the selection, so it has to be ticked again for the
        // second question.
        r.engine->setSelection({10, 20});
        test::FakeAlertPresenter quit(1);
        // Two readings in order, 4 GiB and then 3 GiB, so the run has a drop of 1 GiB to measure.
        // They have to be in place before the run starts.
        r.system->setMemory({FakeSpryloNowSystem::used(4 * GiB, 60), FakeSpryloNowSystem::used(3 * GiB, 40)});
        view.confirmAndRun();
        QCOMPARE(r.engine->phase(), SpryloNowEngine::Phase::running());
        // confirmAndRun() returns while the run is still going. The end comes through the event
        // loop, which QTRY_COMPARE keeps turning while it waits.
        QTRY_COMPARE(r.engine->phase().kind, SpryloNowEngine::Phase::Kind::done);
        QVERIFY(view.resultView());
        // A list, not a set, so the order of the requests counts too. The extra parentheses stop
        // the macro from splitting its argument at the comma inside the braces.
        QCOMPARE(r.system->closeRequests, (QList<int32_t> {10, 20}));
    }

    void busyAlertTexts_data()
    {
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("informative");
        QTest::addColumn<QStringList>("buttons");
        const Item music = item("Music", Reason::open(), false, SpryloPlan::Action::quit, std::nullopt,
                                AppActivity::playingSound());
        const Item safari = item("Safari", Reason::open(), false, SpryloPlan::Action::quit, std::nullopt,
                                 AppActivity::usingCPU(45));
        const Item mail = item("Mail", Reason::open(), false, SpryloPlan::Action::quit, std::nullopt, AppActivity::keepingAwake());
        // The plural ending, set off by a blank line from the list of apps. A single app has no
        // list: its activity and the warning run on as one paragraph, in the singular.
        const QString ending = QStringLiteral(
            "\n\nThey may be in the middle of something, and quitting stops them. Unfinished work there may be lost.");
        QTest::newRow("one")
            << QList<Item> {music} << QStringLiteral("Music looks busy")
            << QStringLiteral(
                   "Playing or recording sound. It may be in the middle of something, and quitting stops it. Unfinished work there may be lost.")
            << QStringList {"Keep open", "Quit anyway"};
        QTest::newRow("two") << QList<Item> {safari, music} << QStringLiteral("Safari and Music look busy")
                             << QStringLiteral("Safari: Working right now: 45% CPU\nMusic: Playing or recording sound") + ending
                             << QStringList {"Keep them open", "Quit anyway"};
        // Names and lines follow the order of the list, not the alphabet, and the last name is
        // joined with "and".
        QTest::newRow("three") << QList<Item> {safari, mail, music} << QStringLiteral("Safari, Mail and Music look busy")
                               << QStringLiteral(
                                      "Safari: Working right now: 45% CPU\nMail: Keeping your computer awake, likely in the middle of a task\n"
                                      "Music: Playing or recording sound")
                + ending << QStringList {"Keep them open", "Quit anyway"};
    }

    void busyAlertTexts()
    {
        QFETCH(QList<Item>, items);
        QFETCH(QString, message);
        QFETCH(QString, informative);
        QFETCH(QStringList, buttons);
        // alert() just builds the texts and shows nothing, so this part needs no presenter.
        const Alert alert = BusyAppsAlert::alert(items);
        QCOMPARE(alert.message, message);
        QCOMPARE(alert.informativeText, informative);
        QCOMPARE(alert.buttons, buttons);
        QCOMPARE(alert.style, Alert::Style::warning);
        // An answer of -1 stands for closing the alert without pressing a button.
        test::FakeAlertPresenter escape(-1);
        // Dismissing the alert counts as keeping the apps open: nothing quits without an explicit
        // "Quit anyway".
        QVERIFY(!BusyAppsAlert::quitAnyway(items));
        // With no busy apps the answer is yes without asking, which is why the presenter has seen
        // one alert and not two.
        QVERIFY(BusyAppsAlert::quitAnyway({}));
        QCOMPARE(escape.shown.size(), 1);
    }

    void closedAppsList()
    {
        const QList<ClosedApp> closed {{QStringLiteral("Mail"), QStringLiteral("/apps/mail.desktop")},
                                       {QStringLiteral("Notes"), QStringLiteral("/apps/notes.desktop")}};
        // The closed and the left open apps form one list: two closed apps need one divider, and
        // the busy editor as a third entry makes it two.
        QCOMPARE(QuitAppsList(closed, {}).dividerCount(), 1);
        QuitAppsList list(closed, busyEditor);
        QCOMPARE(list.dividerCount(), 2);
        // The activity text follows a colon here, so it starts in lower case, unlike on the rows
        // and in the alert.
        QCOMPARE(list.leftOpenLines(), QStringList {QStringLiteral("Left open because it got busy: working right now: 45% CPU.")});

        QSignalSpy reopen(&list, &QuitAppsList::reopenRequested);
        // Buttons are found by the path of the desktop file, so the path and not the name is what
        // identifies a closed app in this list.
        list.reopenButton(QStringLiteral("/apps/notes.desktop"))->click();
        QCOMPARE(reopen.count(), 1);
        QCOMPARE(reopen.first().first().value<ClosedApp>().name, QStringLiteral("Notes"));
        list.markReopened(QStringLiteral("/apps/notes.desktop"));
        QVERIFY(list.isReopened(QStringLiteral("/apps/notes.desktop")));
        // isHidden() and not isVisible(), because the list itself is never shown: isVisible()
        // would be false for both buttons and could not tell them apart.
        QVERIFY(list.reopenButton(QStringLiteral("/apps/notes.desktop"))->isHidden());
        QVERIFY(!list.reopenButton(QStringLiteral("/apps/mail.desktop"))->isHidden());
        QCOMPARE(list.reopenButton(QStringLiteral("/apps/mail.desktop"))->accessibleName(), QStringLiteral("Reopen Mail"));
    }

    void resultTexts_data()
    {
        QTest::addColumn<SpryloRun>("run");
        QTest::addColumn<QList<LeftOpen>>("leftOpen");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<bool>("counts");
        // Memory fell by 2 GiB, but no app was handled, so the headline claims nothing and there
        // is no amount to count up.
        QTest::newRow("all got busy") << run(8 * GiB, 6 * GiB, {}) << busyEditor << QStringLiteral("Nothing was quit")
                                      << QStringLiteral("The apps you chose got busy, so they stayed open.") << false;
        // Mail did quit, but before and after are equal, so the headline names the quitting and
        // leaves out the amount.
        QTest::newRow("memory taken again") << run(6 * GiB, 6 * GiB) << QList<LeftOpen>() << QStringLiteral("Apps quit")
                                            << QStringLiteral("Other apps used the memory again in the meantime.") << false;
        // 8 GiB minus 6 GiB gives the 2 GiB in the headline. An app left open does not change it
        // as long as another one quit.
        QTest::newRow("gave back") << run(8 * GiB, 6 * GiB) << busyEditor << QStringLiteral("Gave back 2 GiB")
                                   << QStringLiteral("It stays free, because the apps holding it have quit.") << true;
        // Memory that moved while nothing quit is not the fix's doing.
        QTest::newRow("all stayed open") << run(8 * GiB, 7 * GiB, {}, {QStringLiteral("Editor")}) << QList<LeftOpen>()
                                         << QStringLiteral("Nothing was quit")
                                         << QStringLiteral("The apps you chose stayed open.") << false;
        // None was asked: every ticked one had quit, or its pid was another program's.
        QTest::newRow("none asked") << run(8 * GiB, 7 * GiB, {}) << QList<LeftOpen>() << QStringLiteral("Nothing was quit")
                                    << QStringLiteral("The apps you chose had already quit.") << false;
    }

    void resultTexts()
    {
        QFETCH(SpryloRun, run);
        QFETCH(QList<LeftOpen>, leftOpen);
        QFETCH(QString, headline);
        QFETCH(QString, explanation);
        QFETCH(bool, counts);
        // The second argument is how far the count has come, from 0 to 1; 1 gives the final text.
        QCOMPARE(SpryloResultView::headline(run, 1), headline);
        QCOMPARE(SpryloResultView::explanation(run, leftOpen), explanation);
        QCOMPARE(SpryloResultView::counts(run), counts);
    }

    // What became of the applications that did not quit: asking about their
    // work, running on in the background, or beyond asking on this desktop.
    void stayedOpenNotes()
    {
        const SpryloRun none = run(8 * GiB, 7 * GiB, {});
        // The first list holds apps that run on in the background, the second those that cannot be
        // asked. The run itself lists neither handled nor still open apps, so the explanation has
        // to come from here.
        SpryloNowEngine::StillRunning unreachable {{}, {QStringLiteral("Writer")}};
        QCOMPARE(SpryloResultView::explanation(none, {}, unreachable),
                 QStringLiteral("The apps you chose can\u2019t be asked to quit on this desktop."));
        QCOMPARE(SpryloResultView::stayedOpenText(none, unreachable),
                 QStringLiteral("Writer can\u2019t be asked to quit on this desktop."));
        // No app stayed open, so the text is empty rather than a sentence without names.
        QCOMPARE(SpryloResultView::stayedOpenText(none, {}), QString());

        const SpryloRun mixed = run(8 * GiB, 6 * GiB, {QStringLiteral("Mail")},
                                    {QStringLiteral("Editor"), QStringLiteral("Chat"), QStringLiteral("Music")});
        // Chat and Music are also in the run's list of apps still open. Being named here moves
        // them to the background sentence, which leaves just Editor as possibly asking about
        // unsaved work.
        const SpryloNowEngine::StillRunning tray {{QStringLiteral("Chat"), QStringLiteral("Music")}, {}};
        QCOMPARE(SpryloResultView::stayedOpenText(mixed, tray),
                 QStringLiteral("Editor stayed open, probably to ask about unsaved work. Chat, Music keep running in the "
                                "background after closing their windows."));
        // One app takes the singular, "keeps" and "its windows", and with no other app left the
        // sentence about unsaved work is dropped.
        QCOMPARE(
            SpryloResultView::stayedOpenText(run(8 * GiB, 6 * GiB, {}, {QStringLiteral("Chat")}), {{QStringLiteral("Chat")}, {}}),
            QStringLiteral("Chat keeps running in the background after closing its windows."));
        SpryloResultView view(mixed, std::nullopt, {}, {}, false, nullptr, tray);
        QVERIFY(view.stayedOpenNote());
        QVERIFY(!view.stayedOpenNote()->text().contains(QStringLiteral("Chat stayed open")));
    }

    // The entrance, shared with the check-up's result: animated, the
    // headline counts up from zero and lands once only when it counts an
    // amount; still, the final state shows at once and never lands; leaving
    // before the landing cancels it.
    void resultEntrance_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::addColumn<bool>("givesBack");
        QTest::addColumn<bool>("leavesEarly");
        QTest::addColumn<bool>("lands");
        QTest::newRow("animated, counting") << true << true << false << true;
        QTest::newRow("animated, nothing to count") << true << false << false << false;
        QTest::newRow("still") << false << true << false << false;
        QTest::newRow("left before landing") << true << true << true << false;
    }

    void resultEntrance()
    {
        QFETCH(bool, animated);
        QFETCH(bool, givesBack);
        QFETCH(bool, leavesEarly);
        QFETCH(bool, lands);
        // Without memory given back, before and after are both 8 GiB. Mail still counts as
        // handled, so the headline is "Apps quit", with no amount in it.
        const SpryloRun r = run(8 * GiB, givesBack ? 6 * GiB : 8 * GiB, {QStringLiteral("Mail")});
        SpryloResultView view(r, std::nullopt, {}, {}, animated);
        const QString final = SpryloResultView::headline(r, 1);
        // Until it is shown, the view holds the starting headline, even when it is not animated.
        QCOMPARE(view.headlineText(), SpryloResultView::headline(r, 0));
        view.resize(460, 600);
        view.show();
        QCOMPARE(view.detailsShown(), true);
        // Right after showing, the final text is there if nothing moves or if there is no amount,
        // since the headline then reads the same at 0 and at 1. Only a counting headline is still
        // on its way.
        QCOMPARE(view.headlineText() == final, !animated || !givesBack);
        if (leavesEarly) {
            // Waits until the entrance is due to begin, so that hiding the view has to cancel a
            // landing still to come.
            QTest::qWait(ResultEntrance::playDelayMs);
            view.hide();
        }
        // The half second on top leaves room for slow timers. Rows that must not land wait just as
        // long, otherwise a late landing would go unnoticed.
        QTest::qWait(ResultEntrance::landAfterMs + 500);
        QCOMPARE(view.hasLanded(), lands);
        // A view left early may have stopped partway through its count, so its text is not
        // checked.
        if (!leavesEarly)
            QCOMPARE(view.headlineText(), final);
    }

    // The explanation keeps to one line: it shrinks to 85 % before it is cut.
    void theExplanationShrinksBeforeItIsCut()
    {
        SpryloResultView view(run(8 * GiB, 6 * GiB), std::nullopt, {}, {}, false);
        view.resize(600, 800);
        view.show();
        TextLabel* explanation = view.explanationLabel();
        const QString text = explanation->text();
        // QFontInfo gives the size actually in use, also for a font that was set in pixels, where
        // the font's own point size would be -1.
        const double natural = QFontInfo(explanation->font()).pointSizeF();
        const int full = QFontMetrics(explanation->font()).horizontalAdvance(text);
        // At 90% of the full width the text fits once it is drawn at about 0.9 of its size, which
        // is above the floor of 0.85, so nothing is cut.
        explanation->setFixedWidth(int(full * 0.9));
        QCOMPARE(explanation->drawnText(), text); // smaller, whole
        QVERIFY(explanation->drawnFont().pointSizeF() < natural);
        QVERIFY(explanation->drawnFont().pointSizeF() >= natural * 0.85);
        // Half the width would need half the size. The shrinking stops at 0.85 and the rest of the
        // text is replaced by an ellipsis.
        explanation->setFixedWidth(full / 2);
        QVERIFY(explanation->drawnText().endsWith(QStringLiteral("…")));
        // The small allowance takes up rounding of the font size at the floor.
        QVERIFY(explanation->drawnFont().pointSizeF() >= natural * 0.85 - 0.01);
    }

    // A run started with the mouse ends with "Done" holding the focus, so
    // Return closes the result; Return and Enter on the back button go back.
    void returnPressesTheScreensDefaultButtonAfterAClickedRun()
    {
        test::SpryloNowRig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        SpryloNowPage page(*r.engine, std::nullopt, QStringLiteral("Memory"), true, false);
        page.resize(800, 700);
        page.show();
        page.activateWindow();
        // Keyboard focus belongs to the active window, so without this wait the hasFocus() check
        // below could fail however the page behaves.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // No refresh is called here: showing the page makes the engine look for apps, and the plan
        // comes a little later.
        QTRY_COMPARE(page.view()->rows().size(), 1);
        QCOMPARE(r.engine->selection(), QSet<int32_t> {10});

        r.system->setMemory({FakeSpryloNowSystem::used(4 * GiB, 60), FakeSpryloNowSystem::used(3 * GiB, 40)});
        QTest::mouseClick(page.view()->quitButton(), Qt::LeftButton);
        QTRY_COMPARE(r.engine->phase().kind, SpryloNowEngine::Phase::Kind::done);
        QVERIFY(page.view()->resultView());
        QTRY_VERIFY(page.view()->resultView()->isVisible());
        QTRY_VERIFY(page.view()->resultView()->doneButton()->hasFocus());

        QSignalSpy closing(&page, &SpryloNowPage::closeRequested);
        // The key goes to whatever holds the focus, not to the Done button by name, so this fails
        // if the focus ended up elsewhere.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(closing.count(), 1);
        // closeRequested is just a signal and nothing here acts on it, so the page stays up and
        // the same spy can count three ways of leaving.
        QTest::mouseClick(page.backButton(), Qt::LeftButton);
        QCOMPARE(closing.count(), 2);
        // Key_Enter is the Enter key of the number pad, a different key from Key_Return, so it
        // needs a check of its own.
        QTest::keyClick(page.backButton(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(closing.count(), 3);
    }

    // Minimising the main window hides the page too, spontaneously: the
    // user's own ticks, and a result being read, are there when it comes back.
    void minimisingTheWindowKeepsTheTicksAndTheResult()
    {
        test::SpryloNowRig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        r.system->add(20, QStringLiteral("Notes"), QStringLiteral("org.example.Notes"), 800 * MiB);
        QTemporaryDir dir;
        // The window's settings go to a file in a temporary folder, so the test neither reads nor
        // changes the user's own. The folder is declared first and is therefore removed last.
        auto settings = test::iniSettings(dir.filePath(QStringLiteral("window.ini")));
        AppNavigator navigator;
        // The factory captures navigator, settings, clock and engine by reference, so all of them
        // are declared before the controller and outlive it.
        MainWindowController controller(
            [&]() -> QWidget* {
                auto* content = new MainWindowContent(navigator, *settings, r.clock);
                content->setPageView(AppPage::Kind::spryloNow,
                                     [&](const AppPage&, const QString& returnTitle, std::function<void()> back) -> QWidget* {
                                         auto* page = new SpryloNowPage(*r.engine, std::nullopt, returnTitle, true, false);
                                         // The page is the context of the connection, so the
                                         // callback is dropped together with the page.
                                         connect(page, &SpryloNowPage::closeRequested, page, back);
                                         return page;
                                     });
                return content;
            },
            *settings);
        controller.show();
        QMainWindow* window = controller.window();
        navigator.setSection(AppSection::memory);
        navigator.setPage(AppPage::spryloNow());
        auto* page = window->findChild<SpryloNowPage*>();
        QVERIFY(page && page->isVisible());
        QTRY_COMPARE(page->view()->rows().size(), 2);
        QCOMPARE(r.engine->selection(), (QSet<int32_t> {10, 20}));
        // This makes the selection differ from what a new plan would tick. If minimising started
        // over, {10, 20} would be back instead of {20}.
        page->view()->rows().first()->tick()->click(); // the user unticks Mail

        // The page is told it is hidden, spontaneously, and shown again.
        int hidden = 0;
        EventCounter counter(page, QEvent::Hide, hidden);
        // A failed check in here returns from the lambda alone, and the test goes on after the
        // call. Counting from the value at entry lets it be used twice, and proves that the page
        // really received one hide event each time.
        const auto minimiseAndRestore = [&] {
            const int before = hidden;
            // Adds or removes just the minimised flag, so other states such as maximised survive
            // the round trip.
            window->setWindowState(window->windowState() | Qt::WindowMinimized);
            QCoreApplication::processEvents();
            QVERIFY(window->isMinimized());
            QCOMPARE(hidden, before + 1);
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            QCoreApplication::processEvents();
            QVERIFY(!window->isMinimized());
        };
        minimiseAndRestore();
        QVERIFY(r.engine->isOnScreen());
        QCOMPARE(r.engine->selection(), QSet<int32_t> {20});
        QCOMPARE(page->view()->rows().at(1)->isSelected(), true);

        // A result the user is reading stays too.
        r.system->setMemory({FakeSpryloNowSystem::used(4 * GiB, 60), FakeSpryloNowSystem::used(3 * GiB, 40)});
        page->view()->confirmAndRun();
        QTRY_COMPARE(r.engine->phase().kind, SpryloNowEngine::Phase::Kind::done);
        QVERIFY(page->view()->resultView());
        minimiseAndRestore();
        QCOMPARE(r.engine->phase().kind, SpryloNowEngine::Phase::Kind::done);
        QVERIFY(page->view()->resultView());
        // Notes was the one app still ticked, so its name alone shows that this is the same run
        // and not a new one.
        QCOMPARE(r.engine->phase().run->appsHandled, QStringList {QStringLiteral("Notes")});

        // Leaving the page for real still starts over.
        page->backButton()->click();
        // The click passes through closeRequested and the back callback to the navigator. Unlike
        // minimising, this takes the page off the screen for the engine, which drops the result
        // and returns to choosing.
        QVERIFY(!r.engine->isOnScreen());
        QCOMPARE(r.engine->phase(), SpryloNowEngine::Phase::choosing());
    }

    void theHeaderIsAHeadingForScreenReaders()
    {
        test::SpryloNowRig r;
        SpryloNowView view(*r.engine, std::nullopt, false);
        QWidget* header = nullptr;
        // The header is found by its text, so renaming the page breaks this lookup before the
        // accessibility checks are reached.
        for (TextLabel* label : view.findChildren<TextLabel*>())
            if (label->text() == QLatin1String("Sprylo Now"))
                header = label;
        QVERIFY(header);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(header);
        // The Heading role is what lets a screen reader jump to the title; a plain label would be
        // reported as static text.
        QCOMPARE(accessible->role(), QAccessible::Heading);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Sprylo Now"));
    }

    void thePageTellsTheEngineWhenItComesAndGoes()
    {
        test::SpryloNowRig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        // Has no parent and is deleted by hand below, because its destruction is part of what is
        // tested.
        auto* page = new SpryloNowPage(*r.engine, std::nullopt, QStringLiteral("Memory"), true, false);
        page->resize(800, 600);
        QSignalSpy closing(page, &SpryloNowPage::closeRequested);
        page->show();
        QVERIFY(r.engine->isOnScreen());
        QTRY_VERIFY(r.engine->plan());
        QCOMPARE(page->view()->rows().size(), 1);
        // Nothing is connected to the signal here, so the click alone does not take the page away.
        page->backButton()->click();
        QCOMPARE(closing.count(), 1);
        // The page is destroyed while still showing, without being hidden first. The engine has to
        // hear of it this way too, and it also forgets the ticks.
        delete page;
        QVERIFY(!r.engine->isOnScreen());
        QVERIFY(r.engine->selection().isEmpty());
    }
};

// Defines main(), so this file and the one with the screens have to be built as separate programs.
QTEST_MAIN(TestSpryloNowViews)
#include "tst_SpryloNowViews.moc"
