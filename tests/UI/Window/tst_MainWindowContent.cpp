/*
 * Checks the badge rules as a table of readings, then drives a whole MainWindowContent and looks
 * at what it shows. Control runs both ways: a change in the navigator decides which widget
 * detail() returns, while clicks on the sidebar, a tab segment or a back button change the
 * navigator. Each widget test makes its own settings, clock and navigator before the content that
 * is handed them, so they also outlive it. Views are registered as factories, which lets the tests
 * count how often a page is built and see when it runs.
 */
#include "FakeClock.h"
#include "Services/AppNavigator.h"
#include "TestSettings.h"
#include "UI/Window/MainWindowContent.h"
#include "UI/Window/PlaceholderPage.h"
#include "UI/Window/Sidebar.h"
#include "UI/Window/TabbedSection.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using namespace sprylo;
using Tint = SidebarBadge::Tint;

namespace {

// Readings with only the volume filled in, in bytes, total first; everything else keeps its
// default, so no other reading can affect the row.
BadgeReadings disk(uint64_t total, uint64_t available)
{
    BadgeReadings r;
    r.volume = VolumeCapacity {total, available};
    return r;
}

// Whole seconds since 1970, the same scale as the seen-at values: at(2000) is the moment written
// as 2000.0.
QDateTime at(qint64 secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC);
}

// A page with work it does only while on screen, as the real pages follow
// their engines: a timer that runs between its show and hide events.
class TickingPage : public QLabel {
public:
    // Only sets the interval; the timer stays idle until the first show event, so a page that is
    // built but not shown does not tick.
    explicit TickingPage(const QString& text)
        : QLabel(text)
    {
        m_timer.setInterval(1000);
    }
    bool isTicking() const { return m_timer.isActive(); }
    // Counts show events, which tells a kept page shown again from one that never left the screen.
    int shows = 0;

protected:
    void showEvent(QShowEvent* event) override
    {
        QLabel::showEvent(event);
        ++shows;
        m_timer.start();
    }
    // Qt also sends this when a parent is hidden, so a page inside a tabbed section stops when the
    // whole section leaves the screen.
    void hideEvent(QHideEvent* event) override
    {
        QLabel::hideEvent(event);
        m_timer.stop();
    }

private:
    // Nothing is connected to its timeout; the tests only ask whether it is running.
    QTimer m_timer;
};

} // namespace

class TestMainWindowContent : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Each test passes its own name and so gets its own file; only the rows of one data-driven
    // test share theirs.
    std::unique_ptr<Settings> freshSettings(const QString& name) { return test::iniSettings(m_dir.filePath(name + ".ini")); }

private Q_SLOTS:
    void badge_data()
    {
        QTest::addColumn<AppSection>("section");
        QTest::addColumn<BadgeReadings>("readings");
        // Seconds since 1970 of the last look at the memory history; 0.0 serves as never looked.
        QTest::addColumn<double>("seenAt");
        // An empty optional means the section shows no badge.
        QTest::addColumn<std::optional<SidebarBadge>>("badge");
        using B = std::optional<SidebarBadge>;
        const AppSection home = AppSection::home, storage = AppSection::storage, memory = AppSection::memory,
                         health = AppSection::health;

        // One and two findings, to cover both the singular and the plural wording.
        BadgeReadings high1, high2;
        high1.highFindings = 1;
        high2.highFindings = 2;
        QTest::newRow("home, nothing") << home << BadgeReadings {} << 0.0 << B();
        QTest::newRow("home, one") << home << high1 << 0.0 << B(SidebarBadge {Tint::standardRed, "1 thing to fix first"});
        QTest::newRow("home, two, standard red")
            << home << high2 << 0.0 << B(SidebarBadge {Tint::standardRed, "2 things to fix first"});

        // Without a volume reading there is no badge, rather than one claiming that no space is
        // free.
        QTest::newRow("storage, no volume") << storage << BadgeReadings {} << 0.0 << B();
        QTest::newRow("500 GB, 60 free") << storage << disk(500'000'000'000, 60'000'000'000) << 0.0 << B();
        // Together the rows show that the limits depend on the volume's size: 30 GB free is low on
        // 500 GB, while 8 GB is fine on 50 GB.
        QTest::newRow("500 GB, 30 free: low")
            << storage << disk(500'000'000'000, 30'000'000'000) << 0.0 << B(SidebarBadge {Tint::warning, "30 GB free, low"});
        QTest::newRow("500 GB, 24 free: almost full") << storage << disk(500'000'000'000, 24'000'000'000) << 0.0
                                                      << B(SidebarBadge {Tint::critical, "24 GB free, almost full"});
        // The limit is strict: one byte under 8,000,000,000 is low, exactly 8,000,000,000 is fine.
        // The text rounds, so 7,999,999,999 still reads "8 GB"; a GB here is a thousand million
        // bytes.
        QTest::newRow("50 GB, just under 8 GB: low")
            << storage << disk(50'000'000'000, 7'999'999'999) << 0.0 << B(SidebarBadge {Tint::warning, "8 GB free, low"});
        QTest::newRow("50 GB, 8 GB: fine") << storage << disk(50'000'000'000, 8'000'000'000) << 0.0 << B();
        QTest::newRow("50 GB, just under 4 GB: almost full") << storage << disk(50'000'000'000, 3'999'999'999) << 0.0
                                                             << B(SidebarBadge {Tint::critical, "4 GB free, almost full"});

        BadgeReadings warning, critical, slowdowns, warningAndSlowdowns;
        warning.pressureLevel = PressureLevel::warning;
        critical.pressureLevel = PressureLevel::critical;
        slowdowns.pressureLevel = PressureLevel::normal;
        // Three ends to count against the seen-at time: 0 leaves all three new, 2000 leaves only
        // the one at 3000 because an end equal to it counts as seen, and 3000 leaves none.
        slowdowns.severeSlowdownEnds = {at(1000), at(2000), at(3000)};
        // A copy that differs only in its pressure level, so the lost count in its row is due to
        // the pressure alone.
        warningAndSlowdowns = slowdowns;
        warningAndSlowdowns.pressureLevel = PressureLevel::warning;
        QTest::newRow("memory, warning") << memory << warning << 0.0 << B(SidebarBadge {Tint::warning, "Under pressure"});
        QTest::newRow("memory, critical") << memory << critical << 0.0 << B(SidebarBadge {Tint::critical, "Out of headroom"});
        QTest::newRow("memory, never seen: all new")
            << memory << slowdowns << 0.0 << B(SidebarBadge {Tint::critical, "3 new severe slowdowns"});
        QTest::newRow("memory, seen at an end: strictly later only")
            << memory << slowdowns << 2000.0 << B(SidebarBadge {Tint::critical, "1 new severe slowdown"});
        QTest::newRow("memory, all seen") << memory << slowdowns << 3000.0 << B();
        QTest::newRow("memory, pressure hides the count")
            << memory << warningAndSlowdowns << 0.0 << B(SidebarBadge {Tint::warning, "Under pressure"});

        // The poor parts are named in a fixed order, Battery, Disk, Temperature, joined by commas
        // and a final "and"; the verb changes from "needs" to "need" from two parts on.
        BadgeReadings battery, batteryThermal, all;
        battery.batteryPoor = true;
        batteryThermal.batteryPoor = batteryThermal.thermalPoor = true;
        all.batteryPoor = all.drivePoor = all.thermalPoor = true;
        QTest::newRow("health, none") << health << BadgeReadings {} << 0.0 << B();
        QTest::newRow("health, one") << health << battery << 0.0 << B(SidebarBadge {Tint::critical, "Battery needs attention"});
        QTest::newRow("health, two") << health << batteryThermal << 0.0
                                     << B(SidebarBadge {Tint::critical, "Battery and Temperature need attention"});
        QTest::newRow("health, three") << health << all << 0.0
                                       << B(SidebarBadge {Tint::critical, "Battery, Disk and Temperature need attention"});
        // Uses the readings with every health flag set, to show that they do not spill over into
        // Apps.
        QTest::newRow("apps never") << AppSection::apps << all << 0.0 << B();
    }
    // Runs once per row and needs no window, since the badge is computed from the section, the
    // readings and the seen-at time alone.
    void badge()
    {
        QFETCH(AppSection, section);
        QFETCH(BadgeReadings, readings);
        QFETCH(double, seenAt);
        QFETCH(std::optional<SidebarBadge>, badge);
        QCOMPARE(MainWindowContent::badge(section, readings, seenAt), badge);
    }

    void routesSectionsTabsAndPages()
    {
        auto settings = freshSettings("routes");
        test::FakeClock clock;
        AppNavigator navigator;
        MainWindowContent content(navigator, *settings, clock);

        // Nothing has been selected yet, so this is the starting view: Home, as a placeholder
        // because no view is registered.
        auto* home = qobject_cast<PlaceholderPage*>(content.detail());
        QVERIFY(home);
        QCOMPARE(home->title(), QStringLiteral("Home"));

        navigator.selectSection(AppSection::storage);
        auto* storage = qobject_cast<TabbedSection*>(content.detail());
        QVERIFY(storage);
        QCOMPARE(storage->picker()->titles(), (QStringList {"Clean up", "Folders", "Applications"}));
        QCOMPARE(storage->picker()->accessibleName(), QStringLiteral("Storage view"));
        QCOMPARE(qobject_cast<PlaceholderPage*>(storage->page())->subtitle(), QStringLiteral("Clean up"));

        // Choosing a segment goes through the navigator, which remembers it.
        QTest::mouseClick(storage->picker(), Qt::LeftButton, {}, storage->picker()->segmentRect(1).center());
        // Segments count from 0, so segmentRect(1) is the second title, "Folders", and its tab is
        // storageExplore.
        QCOMPARE(navigator.tab(AppSection::storage), SectionTab::storageExplore);
        QCOMPARE(qobject_cast<PlaceholderPage*>(storage->page())->subtitle(), QStringLiteral("Folders"));
        // Leaves and comes back, so the tab shown next can only be the remembered one.
        navigator.selectSection(AppSection::home);
        navigator.selectSection(AppSection::storage);
        QCOMPARE(qobject_cast<TabbedSection*>(content.detail())->currentTab(), SectionTab::storageExplore);

        // A page lies over the section; its back button returns to it.
        navigator.setSection(AppSection::memory);
        navigator.setPage(AppPage::spryloNow());
        auto* page = qobject_cast<PlaceholderPage*>(content.detail());
        // The cast gives null for any other widget, so both the page and its button are checked
        // before use.
        QVERIFY(page && page->backButton());
        // The button carries the name of the section it leads back to, not that of the page.
        QCOMPARE(page->backButton()->text(), QStringLiteral("Memory"));
        page->backButton()->click();
        QVERIFY(!navigator.page());
        QCOMPARE(qobject_cast<TabbedSection*>(content.detail())->currentTab(), SectionTab::memoryNow);

        // The sidebar follows the section and reports clicks to the navigator.
        QCOMPARE(content.sidebar()->selection(), AppSection::memory);
        // A click on the sidebar must change the navigator itself, not just the sidebar's own
        // selection.
        content.sidebar()->item(AppSection::health)->click();
        QCOMPARE(navigator.section(), AppSection::health);
    }

    // Registered views take the place of the placeholders; a page gets its way back.
    void registeredViewsAreShown()
    {
        auto settings = freshSettings("views");
        test::FakeClock clock;
        AppNavigator navigator;
        MainWindowContent content(navigator, *settings, clock);
        content.setSectionView(AppSection::health, [] { return new QLabel(QStringLiteral("health")); });
        content.setTabView(SectionTab::memoryNow, [] { return new QLabel(QStringLiteral("now")); });
        content.setTabView(SectionTab::memoryHistory, [] { return nullptr; }); // not available: placeholder
        // Keeps the go-back function the page factory receives, so the test can call it later as a
        // page's own button would.
        std::function<void()> back;
        content.setPageView(AppPage::Kind::spryloNow,
                            [&back](const AppPage&, const QString& returnTitle, std::function<void()> goBack) {
                                back = goBack;
                                return new QLabel(returnTitle);
                            });

        navigator.selectSection(AppSection::health);
        QCOMPARE(qobject_cast<QLabel*>(content.detail())->text(), QStringLiteral("health"));
        // A view registered while its section is on screen replaces the placeholder made before.
        navigator.selectSection(AppSection::settings);
        // Makes sure the placeholder has really been built, as otherwise the registration below
        // would have nothing to replace.
        QVERIFY(qobject_cast<PlaceholderPage*>(content.detail()));
        content.setSectionView(AppSection::settings, [] { return new QLabel(QStringLiteral("settings")); });
        QCOMPARE(qobject_cast<QLabel*>(content.detail())->text(), QStringLiteral("settings"));
        // show() goes to the section and the tab together, whereas select() only sets the
        // section's tab; that is enough below, where Memory is already on screen.
        navigator.show(AppDestination::of(SectionTab::memoryNow));
        QCOMPARE(qobject_cast<QLabel*>(qobject_cast<TabbedSection*>(content.detail())->page())->text(), QStringLiteral("now"));
        navigator.select(SectionTab::memoryHistory);
        QVERIFY(qobject_cast<PlaceholderPage*>(qobject_cast<TabbedSection*>(content.detail())->page()));
        navigator.setPage(AppPage::spryloNow());
        // The label was built from the return title, so this shows which name the factory was
        // given.
        QCOMPARE(qobject_cast<QLabel*>(content.detail())->text(), QStringLiteral("Memory"));
        back();
        QVERIFY(!navigator.page());
        QVERIFY(qobject_cast<TabbedSection*>(content.detail()));
    }

    // A button clicked by the mouse that its action hides ("Clear", "Empty
    // Trash") or disables ("Scan", "Check for Updates") hands the focus on
    // to the next control of its page, not back to the sidebar, so the keys
    // still work on the page.
    void anActionThatHidesTheFocusedButtonKeepsTheFocusOnThePage_data()
    {
        QTest::addColumn<bool>("hides");
        // Index into the buttons in the order they are built: 0 is Rescan, 1 Clear, 2 Review.
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hidden") << true << 1 << "Review";
        QTest::newRow("disabled") << false << 1 << "Review";
        // Nothing follows Review, so the focus has to wrap round to the start of the page. Clear
        // is hidden beforehand in this row, which leaves Rescan as the only candidate.
        QTest::newRow("the last one, hidden") << true << 2 << "Rescan";
    }
    void anActionThatHidesTheFocusedButtonKeepsTheFocusOnThePage()
    {
        QFETCH(bool, hides);
        QFETCH(int, clicked);
        QFETCH(QString, expected);
        auto settings = freshSettings("hand-on");
        test::FakeClock clock;
        AppNavigator navigator;
        MainWindowContent content(navigator, *settings, clock);
        QList<QPushButton*> buttons;
        // Runs when the section is first shown, so the list of buttons is empty until
        // selectSection() below.
        content.setSectionView(AppSection::settings, [&buttons, hides] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            for (const char* title : {"Rescan", "Clear", "Review"}) {
                auto* button = new QPushButton(QString::fromLatin1(title), page);
                column->addWidget(button);
                buttons << button;
                // Rescan gets no handler and so remains available to take the focus in every row.
                if (button->text() != QLatin1String("Rescan"))
                    QObject::connect(button, &QAbstractButton::clicked, button,
                                     [button, hides] { hides ? button->hide() : button->setEnabled(false); });
            }
            // The last one reads last.
            column->addStretch(1);
            return page;
        });
        navigator.selectSection(AppSection::settings);
        content.resize(1000, 700);
        content.show();
        content.activateWindow();
        // Keyboard focus is only given out in an active window, so the click must wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&content));
        QPushButton* target = clicked == 1 ? buttons.at(1) : buttons.at(2);
        if (clicked == 2)
            buttons.at(1)->hide();
        QTest::mouseClick(target, Qt::LeftButton);
        // Retries because the focus may move only once pending events have run. If something other
        // than a button has it, the text is empty and the comparison fails with a readable
        // message.
        QTRY_COMPARE(qobject_cast<QAbstractButton*>(QApplication::focusWidget())
                         ? qobject_cast<QAbstractButton*>(QApplication::focusWidget())->text()
                         : QString(),
                     expected);
    }

    // Pages are built once and shown again; what a page does while on
    // screen starts and stops with its show and hide events.
    void pagesAreKeptAndFollowShowAndHide()
    {
        auto settings = freshSettings("kept");
        test::FakeClock clock;
        AppNavigator navigator;
        MainWindowContent content(navigator, *settings, clock);
        QMap<QString, int> built;
        QMap<QString, TickingPage*> pages;
        // Returns a factory for the given name. The name is captured by value because the factory
        // runs long after this call has ended; the two maps are captured by reference and outlive
        // the content's use of them here.
        const auto page = [&](const QString& name) {
            return [&, name]() -> QWidget* {
                ++built[name];
                return pages[name] = new TickingPage(name);
            };
        };
        content.setSectionView(AppSection::health, page("health"));
        content.setTabView(SectionTab::memoryNow, page("now"));
        content.setTabView(SectionTab::memoryHistory, page("history"));
        // A page factory has a different signature, so it makes a plain factory and calls it at
        // once, which counts the build under "fix".
        content.setPageView(AppPage::Kind::spryloNow,
                            [&](const AppPage&, const QString&, std::function<void()>) { return page("fix")(); });
        content.resize(1000, 700);
        content.show();
        // The pages' show events depend on the window being on screen, so nothing is selected
        // before this.
        QVERIFY(QTest::qWaitForWindowExposed(&content));

        navigator.selectSection(AppSection::health);
        TickingPage* health = pages["health"];
        QCOMPARE(content.detail(), health);
        QVERIFY(health->isVisible() && health->isTicking());

        navigator.show(AppDestination::of(SectionTab::memoryNow));
        QVERIFY(!health->isVisible());
        QVERIFY(!health->isTicking()); // hidden: its work stops
        QVERIFY(pages["now"]->isTicking());
        // Kept to check later that the same tabbed section, with its tab pages, is still in use.
        auto* memory = qobject_cast<TabbedSection*>(content.detail());
        QVERIFY(memory);

        // Between tabs: the other tab's page is kept, hidden and idle.
        navigator.select(SectionTab::memoryHistory);
        QVERIFY(pages["history"]->isTicking());
        QVERIFY(!pages["now"]->isTicking());
        navigator.select(SectionTab::memoryNow);
        QCOMPARE(memory->page(), pages["now"]);
        QVERIFY(pages["now"]->isTicking() && !pages["history"]->isTicking());

        // A full-window page over the section hides it, and is kept too.
        navigator.setPage(AppPage::spryloNow());
        QVERIFY(pages["fix"]->isTicking());
        QVERIFY(!pages["now"]->isTicking());
        navigator.setPage(std::nullopt);
        QVERIFY(!pages["fix"]->isTicking());
        // Opening the page a second time must bring back the first widget instead of calling the
        // factory again.
        navigator.setPage(AppPage::spryloNow());
        QCOMPARE(content.detail(), pages["fix"]);

        // Choosing a section also closes the page lying over it, as detail() is the health page
        // straight away.
        navigator.selectSection(AppSection::health);
        QCOMPARE(content.detail(), health); // the same page, shown again
        QVERIFY(health->isTicking());
        // Once when first selected and once now; the window was already shown before the page was
        // built, so that adds nothing.
        QCOMPARE(health->shows, 2);
        QCOMPARE(built, (QMap<QString, int> {{"health", 1}, {"now", 1}, {"history", 1}, {"fix", 1}}));
        // The pages for the two memory tabs are not among the four: the tabbed section keeps them
        // itself, as the next line checks.
        QCOMPARE(content.keptPages().size(), 4); // home's placeholder, health, memory's tabbed section, the fix page
        QCOMPARE(memory->keptPage(SectionTab::memoryHistory), pages["history"]);

        // Hiding the window hides the page on screen; showing it again
        // brings back that page only.
        content.hide();
        // The page receives a hide event although only the window was hidden, so its work stops
        // too.
        QVERIFY(!health->isTicking());
        content.show();
        QVERIFY(health->isTicking());
        QVERIFY(!pages["now"]->isTicking() && !pages["fix"]->isTicking());
    }

    void lookingAtHistoryMarksSlowdownsSeen()
    {
        auto settings = freshSettings("seen");
        test::FakeClock clock(at(5000));
        AppNavigator navigator;
        MainWindowContent content(navigator, *settings, clock);
        BadgeReadings readings;
        readings.severeSlowdownEnds = {at(4000), at(4500)};
        // The content calls this function whenever it needs readings. It refers to the local
        // variable, so a later change to that variable is seen without registering again.
        content.setReadings([&readings] { return readings; });
        // No seen-at time is stored yet, so both ends count as new.
        QCOMPARE(content.sidebar()->item(AppSection::memory)->badge()->reason, QStringLiteral("2 new severe slowdowns"));

        navigator.select(SectionTab::memoryHistory);
        QVERIFY(!settings->contains(SettingKey::timelineSeenAt)); // not on screen yet
        navigator.selectSection(AppSection::memory);
        // The stored moment is the clock's present time, not the end of the last slowdown: 5000 is
        // later than both 4000 and 4500, so the badge goes.
        QCOMPARE(settings->value(SettingKey::timelineSeenAt).toDouble(), 5000.0);
        QVERIFY(!content.sidebar()->item(AppSection::memory)->badge());

        // A new slowdown ends while History is shown; leaving marks the moment again.
        clock.set(at(6000));
        // Later than the stored 5000, so without a second mark on leaving it would come back as
        // one new slowdown. The clock stands at 6000 by then, which covers 5500.
        readings.severeSlowdownEnds << at(5500);
        navigator.select(SectionTab::memoryNow);
        QCOMPARE(settings->value(SettingKey::timelineSeenAt).toDouble(), 6000.0);
        QVERIFY(!content.sidebar()->item(AppSection::memory)->badge());
    }

    void collapseFollowsTheStoredSettingAndThePreview()
    {
        auto settings = freshSettings("collapse");
        test::FakeClock clock;
        AppNavigator navigator;
        MainWindowContent content(navigator, *settings, clock);
        QVERIFY(!content.sidebar()->isCollapsed());
        // The button changes the sidebar and stores the choice in one step.
        content.sidebar()->toggleButton()->click();
        QVERIFY(content.sidebar()->isCollapsed());
        QCOMPARE(settings->value(SettingKey::sidebarCollapsed).toBool(), true);
        QCOMPARE(content.sidebar()->width(), Sidebar::collapsedWidth);

        // Writing the setting does not move the sidebar by itself; the content picks the value up
        // in followCollapseSetting().
        settings->setValue(SettingKey::sidebarCollapsed, false); // as the main menu does
        content.followCollapseSetting();
        QVERIFY(!content.sidebar()->isCollapsed());
        // The stored setting is still false here, so the preview value takes precedence over it.
        content.setPreviewSidebarCollapsed(true);
        QVERIFY(content.sidebar()->isCollapsed());
    }
};

// Supplies the QApplication that the widgets, the focus handling and the timers rely on.
QTEST_MAIN(TestMainWindowContent)
#include "tst_MainWindowContent.moc"
