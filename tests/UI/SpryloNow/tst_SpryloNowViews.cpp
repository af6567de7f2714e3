#include "SpryloNow/SpryloNowReason.h"
#include "UI/Components/EmptyStateView.h"
#include "UI/Components/InstrumentGauge.h"
#include "UI/Components/PageBackButton.h"
#include "UI/Components/PrimaryButton.h"
#include "UI/Components/SymbolView.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/SpryloNow/BusyAppsAlert.h"
#include "UI/SpryloNow/PressureDropGauge.h"
#include "UI/SpryloNow/QuitAppsList.h"
#include "UI/SpryloNow/SpryloItemRow.h"
#include "UI/SpryloNow/SpryloNowCard.h"
#include "UI/SpryloNow/SpryloNowPage.h"
#include "UI/SpryloNow/SpryloNowView.h"
#include "UI/SpryloNow/SpryloResultView.h"

#include "FakeAlertPresenter.h"
#include "SpryloNowRig.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;
using test::FakeSpryloNowSystem;
using Item = SpryloPlan::Item;
using Reason = SpryloPlan::Reason;
using LeftOpen = SpryloNowEngine::LeftOpen;
using ClosedApp = SpryloNowEngine::ClosedApp;

namespace {

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t GiB = 1024 * MiB;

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

SpryloRun run(uint64_t before, uint64_t after, QStringList handled = {QStringLiteral("Mail")}, QStringList stillOpen = {})
{
    return SpryloRun {QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC), before, after, 72, 31, handled, stillOpen};
}

const QList<LeftOpen> busyEditor {{QStringLiteral("Editor"), AppActivity::usingCPU(45)}};

} // namespace

Q_DECLARE_METATYPE(Item)
Q_DECLARE_METATYPE(QList<Item>)
Q_DECLARE_METATYPE(SpryloRun)
Q_DECLARE_METATYPE(QList<LeftOpen>)
Q_DECLARE_METATYPE(std::optional<SpryloNowReason>)

class TestSpryloNowViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void rowReasons_data()
    {
        QTest::addColumn<Item>("item");
        QTest::addColumn<QString>("text");
        using C = SpryloPlan::Caution;
        QTest::newRow("grew") << item("Chrome", Reason::grew(1536 * MiB), false, SpryloPlan::Action::relaunch)
                              << QStringLiteral("Grew by 1.5 GB in the last few hours. Your tabs come back after the relaunch.");
        QTest::newRow("open") << item("Mail", Reason::open()) << QStringLiteral("Open in the background, idle now");
        QTest::newRow("unused, ticked") << item("Mail", Reason::unused(5400), true) << QStringLiteral("Not used for 1 hr 30 min and idle now");
        QTest::newRow("may be playing") << item("Spotify", Reason::unused(7200), false, SpryloPlan::Action::quit, C::mayBePlaying)
                                        << QStringLiteral("Not used for 2 hr. May be playing audio or in a call, so not ticked.");
        QTest::newRow("may lose tabs") << item("Firefox", Reason::unused(7200), false, SpryloPlan::Action::quit, C::mayLoseTabs)
                                       << QStringLiteral("Not used for 2 hr. Its tabs may not reopen after it quits, so not ticked.");
        QTest::newRow("busy, not ticked") << item("Mail", Reason::unused(3600)) << QStringLiteral("Not used for 1 hr. Not ticked for you.");
    }

    void rowReasons()
    {
        QFETCH(Item, item);
        QFETCH(QString, text);
        QCOMPARE(SpryloItemRow::reason(item), text);
    }

    void aRowShowsWhatKeepsItBusyAndTogglesAnywhere()
    {
        SpryloItemRow row(item("Music", Reason::unused(7200), false, SpryloPlan::Action::quit, std::nullopt, AppActivity::playingSound()),
                          false, std::nullopt);
        row.resize(500, 60);
        QCOMPARE(row.detailLabel()->text(), QStringLiteral("Playing or recording sound"));
        QCOMPARE(row.tick()->accessibleName(), QStringLiteral("Quit Music"));
        QVERIFY(!row.hasIcon());
        QSignalSpy toggled(&row, &SpryloItemRow::toggled);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(300, 30));
        QCOMPARE(toggled.count(), 1);
        QVERIFY(row.isSelected());
    }

    void mainButtonAndFootnote_data()
    {
        QTest::addColumn<QList<Item>>("ticked");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("footnote");
        const Item relaunch = item("Chrome", Reason::grew(GiB), false, SpryloPlan::Action::relaunch);
        const Item quit = item("Mail", Reason::open());
        QTest::newRow("none") << QList<Item>() << QStringLiteral("Choose apps to quit") << QStringLiteral("Tick the apps you\u2019re done with.");
        QTest::newRow("one relaunch") << QList<Item> {relaunch} << QStringLiteral("Relaunch 1 app")
                                      << QStringLiteral("It holds up to 512 MB. Sprylo then measures how much memory actually came back.");
        QTest::newRow("relaunch and quit") << QList<Item> {relaunch, quit} << QStringLiteral("Quit 2 apps")
                                           << QStringLiteral("They hold up to 1 GB. Sprylo then measures how much memory actually came back.");
        QTest::newRow("two relaunches") << QList<Item> {relaunch, relaunch} << QStringLiteral("Relaunch 2 apps")
                                        << QStringLiteral("They hold up to 1 GB. Sprylo then measures how much memory actually came back.");
    }

    void mainButtonAndFootnote()
    {
        QFETCH(QList<Item>, ticked);
        QFETCH(QString, label);
        QFETCH(QString, footnote);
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
        SpryloNowView view(*r.engine, std::nullopt, false);
        QVERIFY(view.rows().isEmpty()); // the spinner until a plan comes
        r.refresh();
        QCOMPARE(view.rows().size(), 3);
        QCOMPARE(view.dividerCount(), 2);
        QCOMPARE(view.quitButton()->text(), QStringLiteral("Quit 3 apps"));

        r.engine->setSelection({});
        QVERIFY(!view.quitButton()->isEnabled());
        QCOMPARE(view.quitButton()->text(), QStringLiteral("Choose apps to quit"));
        QCOMPARE(view.footnoteLabel()->text(), QStringLiteral("Tick the apps you\u2019re done with."));
        view.show();
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(r.engine->phase(), SpryloNowEngine::Phase::choosing());

        view.rows().at(1)->tick()->click();
        QCOMPARE(r.engine->selection(), QSet<int32_t> {20});
        QCOMPARE(view.quitButton()->text(), QStringLiteral("Quit 1 app"));

        // Nothing worth quitting: the empty state and no button.
        r.system->remove(10);
        r.system->remove(20);
        r.system->remove(30);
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
        r.system->setBusy({{20, AppActivity::playingSound()}});
        r.refresh();
        r.engine->setSelection({10, 20});
        SpryloNowView view(*r.engine, std::nullopt, false);

        test::FakeAlertPresenter keep(0);
        view.confirmAndRun();
        QCOMPARE(keep.shown.size(), 1);
        QCOMPARE(keep.shown.first().message, QStringLiteral("Music looks busy"));
        QCOMPARE(r.engine->selection(), QSet<int32_t> {10});
        QCOMPARE(r.engine->phase(), SpryloNowEngine::Phase::choosing());

        r.engine->setSelection({10, 20});
        test::FakeAlertPresenter quit(1);
        r.system->setMemory({FakeSpryloNowSystem::used(4 * GiB, 60), FakeSpryloNowSystem::used(3 * GiB, 40)});
        view.confirmAndRun();
        QCOMPARE(r.engine->phase(), SpryloNowEngine::Phase::running());
        QTRY_COMPARE(r.engine->phase().kind, SpryloNowEngine::Phase::Kind::done);
        QVERIFY(view.resultView());
        QCOMPARE(r.system->closeRequests, (QList<int32_t> {10, 20}));
    }

    void busyAlertTexts_data()
    {
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("informative");
        QTest::addColumn<QStringList>("buttons");
        const Item music = item("Music", Reason::open(), false, SpryloPlan::Action::quit, std::nullopt, AppActivity::playingSound());
        const Item safari = item("Safari", Reason::open(), false, SpryloPlan::Action::quit, std::nullopt, AppActivity::usingCPU(45));
        const Item mail = item("Mail", Reason::open(), false, SpryloPlan::Action::quit, std::nullopt, AppActivity::keepingAwake());
        const QString ending = QStringLiteral("\n\nThey may be in the middle of something, and quitting stops them. Unfinished work there may be lost.");
        QTest::newRow("one") << QList<Item> {music} << QStringLiteral("Music looks busy")
                             << QStringLiteral("Playing or recording sound. It may be in the middle of something, and quitting stops it. Unfinished work there may be lost.")
                             << QStringList {"Keep open", "Quit anyway"};
        QTest::newRow("two") << QList<Item> {safari, music} << QStringLiteral("Safari and Music look busy")
                             << QStringLiteral("Safari: Working right now: 45% CPU\nMusic: Playing or recording sound") + ending
                             << QStringList {"Keep them open", "Quit anyway"};
        QTest::newRow("three") << QList<Item> {safari, mail, music} << QStringLiteral("Safari, Mail and Music look busy")
                               << QStringLiteral("Safari: Working right now: 45% CPU\nMail: Keeping your computer awake, likely in the middle of a task\n"
                                                 "Music: Playing or recording sound") + ending
                               << QStringList {"Keep them open", "Quit anyway"};
    }

    void busyAlertTexts()
    {
        QFETCH(QList<Item>, items);
        QFETCH(QString, message);
        QFETCH(QString, informative);
        QFETCH(QStringList, buttons);
        const Alert alert = BusyAppsAlert::alert(items);
        QCOMPARE(alert.message, message);
        QCOMPARE(alert.informativeText, informative);
        QCOMPARE(alert.buttons, buttons);
        QCOMPARE(alert.style, Alert::Style::warning);
        test::FakeAlertPresenter escape(-1);
        QVERIFY(!BusyAppsAlert::quitAnyway(items));
        QVERIFY(BusyAppsAlert::quitAnyway({}));
        QCOMPARE(escape.shown.size(), 1);
    }

    void closedAppsList()
    {
        const QList<ClosedApp> closed {{QStringLiteral("Mail"), QStringLiteral("/apps/mail.desktop")},
                                       {QStringLiteral("Notes"), QStringLiteral("/apps/notes.desktop")}};
        QCOMPARE(QuitAppsList(closed, {}).dividerCount(), 1);
        QuitAppsList list(closed, busyEditor);
        QCOMPARE(list.dividerCount(), 2);
        QCOMPARE(list.leftOpenLines(), QStringList {QStringLiteral("Left open because it got busy: working right now: 45% CPU.")});

        QSignalSpy reopen(&list, &QuitAppsList::reopenRequested);
        list.reopenButton(QStringLiteral("/apps/notes.desktop"))->click();
        QCOMPARE(reopen.count(), 1);
        QCOMPARE(reopen.first().first().value<ClosedApp>().name, QStringLiteral("Notes"));
        list.markReopened(QStringLiteral("/apps/notes.desktop"));
        QVERIFY(list.isReopened(QStringLiteral("/apps/notes.desktop")));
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
        QTest::newRow("all got busy") << run(8 * GiB, 6 * GiB, {}) << busyEditor << QStringLiteral("Nothing was quit")
                                      << QStringLiteral("The apps you chose got busy, so they stayed open.") << false;
        QTest::newRow("memory taken again") << run(6 * GiB, 6 * GiB) << QList<LeftOpen>() << QStringLiteral("Apps quit")
                                            << QStringLiteral("Other apps used the memory again in the meantime.") << false;
        QTest::newRow("gave back") << run(8 * GiB, 6 * GiB) << busyEditor << QStringLiteral("Gave back 2 GB")
                                   << QStringLiteral("It stays free, because the apps holding it have quit.") << true;
        // Memory that moved while nothing quit is not the fix's doing.
        QTest::newRow("all stayed open") << run(8 * GiB, 7 * GiB, {}, {QStringLiteral("Editor")}) << QList<LeftOpen>()
                                         << QStringLiteral("Nothing was quit") << QStringLiteral("The apps you chose stayed open.") << false;
    }

    void resultTexts()
    {
        QFETCH(SpryloRun, run);
        QFETCH(QList<LeftOpen>, leftOpen);
        QFETCH(QString, headline);
        QFETCH(QString, explanation);
        QFETCH(bool, counts);
        QCOMPARE(SpryloResultView::headline(run, 1), headline);
        QCOMPARE(SpryloResultView::explanation(run, leftOpen), explanation);
        QCOMPARE(SpryloResultView::counts(run), counts);
    }

    void theCounterNeverOvershoots()
    {
        const SpryloRun r = run(8 * GiB, 6 * GiB);
        QCOMPARE(SpryloResultView::headline(r, -0.5), QStringLiteral("Gave back 0 MB"));
        QCOMPARE(SpryloResultView::headline(r, 0.5), QStringLiteral("Gave back 1 GB"));
        QCOMPARE(SpryloResultView::headline(r, 1.2), QStringLiteral("Gave back 2 GB"));
    }

    void fullDisk_data()
    {
        QTest::addColumn<qulonglong>("total");
        QTest::addColumn<qulonglong>("available");
        QTest::addColumn<int>("percent"); // -1: no card
        QTest::addColumn<bool>("critical");
        QTest::newRow("plenty free") << 500'000'000'000ull << 200'000'000'000ull << -1 << false;
        QTest::newRow("500 GB with 40 GB free") << 500'000'000'000ull << 40'000'000'000ull << 92 << false;
        QTest::newRow("1 TB with 45 GB free") << 1'000'000'000'000ull << 45'000'000'000ull << 96 << true;
    }

    void fullDisk()
    {
        QFETCH(qulonglong, total);
        QFETCH(qulonglong, available);
        QFETCH(int, percent);
        QFETCH(bool, critical);
        const VolumeCapacity volume {total, available};
        QCOMPARE(SpryloResultView::fullDiskPercent(volume).value_or(-1), percent);
        SpryloResultView view(run(8 * GiB, 6 * GiB), volume, {}, {}, false);
        QCOMPARE(view.diskCard() != nullptr, percent >= 0);
        if (view.diskCard()) {
            const auto* symbol = view.diskCard()->findChild<SymbolView*>();
            QCOMPARE(symbol->color(), (critical ? Palette::critical : Palette::warning).in(symbol));
        }
        QVERIFY(!SpryloResultView::fullDiskPercent(std::nullopt));
    }

    void finalStateAtOnceWithoutMotion()
    {
        SpryloResultView view(run(8 * GiB, 6 * GiB, {QStringLiteral("Mail")}, {QStringLiteral("Editor"), QStringLiteral("Notes")}),
                              std::nullopt, {{QStringLiteral("Mail"), QStringLiteral("/apps/mail.desktop")}}, {}, false);
        view.resize(600, 800);
        view.show();
        QCOMPARE(view.headlineText(), QStringLiteral("Gave back 2 GB"));
        QCOMPARE(view.gauge()->gauge()->value(), QStringLiteral("31%"));
        QCOMPARE(view.gauge()->gauge()->fraction(), 0.31);
        QVERIFY(view.detailsShown());
        QVERIFY(view.quitAppsList());
        QCOMPARE(view.stayedOpenNote()->text(), QStringLiteral("Editor, Notes stayed open, probably to ask about unsaved work."));
        QCOMPARE(view.comparisonLines(), (QStringList {QStringLiteral("Memory pressure: 72% before, 31% after"),
                                                       QStringLiteral("Memory in use: 8 GB before, 6 GB after")}));
        QTest::qWait(SpryloResultView::landAfterMs + 100);
        QVERIFY(!view.hasLanded());

        QSignalSpy done(&view, &SpryloResultView::doneRequested);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(done.count(), 1);

        SpryloResultView bare(run(8 * GiB, 6 * GiB), std::nullopt, {}, {}, false);
        QVERIFY(!bare.quitAppsList());
        QVERIFY(!bare.stayedOpenNote());
    }

    void animatedResultLandsOnlyWhenItCounts()
    {
        SpryloResultView counting(run(8 * GiB, 6 * GiB), std::nullopt, {}, {}, true);
        counting.show();
        QCOMPARE(counting.headlineText(), QStringLiteral("Gave back 0 MB"));
        QTRY_VERIFY_WITH_TIMEOUT(counting.hasLanded(), 5000);
        QCOMPARE(counting.headlineText(), QStringLiteral("Gave back 2 GB"));

        SpryloResultView flat(run(6 * GiB, 7 * GiB), std::nullopt, {}, {}, true);
        flat.show();
        QTest::qWait(SpryloResultView::landAfterMs + 200);
        QVERIFY(!flat.hasLanded());

        // Leaving before the count lands: nothing lands.
        SpryloResultView left(run(8 * GiB, 6 * GiB), std::nullopt, {}, {}, true);
        left.show();
        left.hide();
        QTest::qWait(SpryloResultView::landAfterMs + 200);
        QVERIFY(!left.hasLanded());
    }

    void gaugeTravelAndColours()
    {
        const Appearance light(Appearance::Scheme::light);
        // The reading stays within the travel; the needle may spring past it.
        QCOMPARE(PressureDropGauge::reading(72, 31, 1.08), 31.0);
        QCOMPARE(PressureDropGauge::needle(72, 31, 1.08), 72 + 1.08 * (31 - 72));
        QCOMPARE(PressureDropGauge::reading(72, 31, -0.1), 72.0);
        QCOMPARE(PressureDropGauge::needle(72, 31, 1), 31.0);
        // 85 -> 40 blends around 60 and 80 within 3 points.
        QCOMPARE(PressureDropGauge::color(60, 85, 40, light), QColor::fromRgbF(
                     (Palette::normal.resolve(light).redF() + Palette::warning.resolve(light).redF()) / 2,
                     (Palette::normal.resolve(light).greenF() + Palette::warning.resolve(light).greenF()) / 2,
                     (Palette::normal.resolve(light).blueF() + Palette::warning.resolve(light).blueF()) / 2));
        QCOMPARE(PressureDropGauge::color(63, 85, 40, light), Palette::warning.resolve(light));
        QCOMPARE(PressureDropGauge::color(56.9, 85, 40, light), Palette::normal.resolve(light));
        QCOMPARE(PressureDropGauge::color(83, 85, 40, light), Palette::critical.resolve(light));
        // 82 -> 50: the zone at 80 ends where the travel does.
        QVERIFY(PressureDropGauge::color(81, 82, 50, light) != Palette::critical.resolve(light));
        QVERIFY(PressureDropGauge::color(81, 85, 50, light) != Palette::critical.resolve(light));
        QCOMPARE(PressureDropGauge::color(82, 82, 50, light), Palette::critical.resolve(light));
        // No travel, no blend.
        QCOMPARE(PressureDropGauge::color(60, 60, 60, light), Palette::warning.resolve(light));
        // Read aloud as a drop even when it rose.
        QCOMPARE(PressureDropGauge(40.4, 55.5).gauge()->accessibleDescription(), QStringLiteral("56 percent, down from 40"));
    }

    void reasonsForTheCard_data()
    {
        QTest::addColumn<PressureLevel>("pressure");
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<std::optional<SpryloNowReason>>("reason");
        const QString chooseDetail = QStringLiteral("See what\u2019s holding it, and choose what to quit");
        const Item relaunch = item("Chrome", Reason::grew(1536 * MiB), false, SpryloPlan::Action::relaunch);
        const Item mail = item("Mail", Reason::unused(7200), true, SpryloPlan::Action::quit, std::nullopt, std::nullopt, 512 * MiB, 1);
        const Item notes = item("Notes", Reason::unused(7200), true, SpryloPlan::Action::quit, std::nullopt, std::nullopt, 1536 * MiB, 2);
        QTest::newRow("normal pressure") << PressureLevel::normal << QList<Item> {mail} << std::optional<SpryloNowReason>();
        QTest::newRow("tight, nothing suggested") << PressureLevel::warning << QList<Item> {item("Big", Reason::open())}
                                                  << std::optional(SpryloNowReason {"Memory is tight", chooseDetail, "Choose apps"});
        QTest::newRow("running out") << PressureLevel::critical << QList<Item>() << std::optional(SpryloNowReason {"Memory is running out", chooseDetail, "Choose apps"});
        QTest::newRow("a relaunch wins") << PressureLevel::warning << QList<Item> {mail, relaunch}
                                         << std::optional(SpryloNowReason {"Chrome grew 1.5 GB in the last few hours",
                                                                           "Its windows come back after a relaunch", "Review Chrome"});
        QTest::newRow("one unused") << PressureLevel::warning << QList<Item> {mail}
                                    << std::optional(SpryloNowReason {"Mail holds 512 MB and you haven\u2019t used it",
                                                                      "It doesn\u2019t look busy", "Review Mail"});
        QTest::newRow("two unused") << PressureLevel::critical << QList<Item> {mail, notes}
                                    << std::optional(SpryloNowReason {"2 apps you haven\u2019t used hold 2 GB", "None look busy", "Review 2 apps"});
    }

    void reasonsForTheCard()
    {
        QFETCH(PressureLevel, pressure);
        QFETCH(QList<Item>, items);
        QFETCH(std::optional<SpryloNowReason>, reason);
        SpryloPlan plan;
        plan.items = items;
        QCOMPARE(SpryloNowReason::make(pressure, plan), reason);
    }

    void notesAndTheCard()
    {
        SpryloPlan plan;
        plan.items = {item("Chrome", Reason::grew(1536 * MiB), false, SpryloPlan::Action::relaunch, std::nullopt, std::nullopt, GiB, 1),
                      item("Mail", Reason::unused(5400), true, SpryloPlan::Action::quit, std::nullopt, std::nullopt, GiB, 2),
                      item("Notes", Reason::unused(5400), false, SpryloPlan::Action::quit, std::nullopt, std::nullopt, GiB, 3),
                      item("Big", Reason::open(), false, SpryloPlan::Action::quit, std::nullopt, std::nullopt, GiB, 4)};
        const auto notes = SpryloNowReason::notes(plan);
        QCOMPARE(notes, (QHash<int32_t, ProcessNote> {{1, {QStringLiteral("Grew 1.5 GB recently"), true}},
                                                      {2, {QStringLiteral("Unused for 1 hr 30 min"), false}}}));
        QVERIFY(SpryloNowReason::notes(std::nullopt).isEmpty());

        const SpryloNowReason reason {QStringLiteral("Memory is tight"), QStringLiteral("See more"), QStringLiteral("Choose apps")};
        SpryloNowCard card(reason, PressureLevel::critical);
        card.resize(560, 80);
        QSignalSpy open(&card, &SpryloNowCard::openRequested);
        card.button()->click();
        QCOMPARE(open.count(), 1);
        QCOMPARE(card.button()->text(), QStringLiteral("Choose apps"));
        // The tile takes the level's colour, not the reason's.
        Appearance::setFor(&card, Appearance(Appearance::Scheme::dark));
        const QImage image = card.iconTile()->grab().toImage();
        QCOMPARE(QColor(image.pixel(3, 18)), Palette::critical.resolve(Appearance(Appearance::Scheme::dark)));
    }

    void thePageTellsTheEngineWhenItComesAndGoes()
    {
        test::SpryloNowRig r;
        r.system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900 * MiB);
        auto* page = new SpryloNowPage(*r.engine, std::nullopt, QStringLiteral("Memory"), true, false);
        page->resize(800, 600);
        QSignalSpy closing(page, &SpryloNowPage::closeRequested);
        page->show();
        QVERIFY(r.engine->isOnScreen());
        QTRY_VERIFY(r.engine->plan());
        QCOMPARE(page->view()->rows().size(), 1);
        page->backButton()->click();
        QCOMPARE(closing.count(), 1);
        delete page;
        QVERIFY(!r.engine->isOnScreen());
        QVERIFY(r.engine->selection().isEmpty());
    }
};

QTEST_MAIN(TestSpryloNowViews)
#include "tst_SpryloNowViews.moc"
