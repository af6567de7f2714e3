#include "FakeClock.h"
#include "TestSettings.h"
#include "Services/AppNavigator.h"
#include "UI/Window/MainWindowContent.h"
#include "UI/Window/PlaceholderPage.h"
#include "UI/Window/Sidebar.h"
#include "UI/Window/TabbedSection.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace sprylo;
using Tint = SidebarBadge::Tint;

Q_DECLARE_METATYPE(sprylo::AppSection)
Q_DECLARE_METATYPE(sprylo::BadgeReadings)
Q_DECLARE_METATYPE(std::optional<sprylo::SidebarBadge>)

namespace {

BadgeReadings disk(uint64_t total, uint64_t available)
{
    BadgeReadings r;
    r.volume = VolumeCapacity {total, available};
    return r;
}

QDateTime at(qint64 secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC);
}

} // namespace

class TestMainWindowContent : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    std::unique_ptr<Settings> freshSettings(const QString& name)
    {
        return test::iniSettings(m_dir.filePath(name + ".ini"));
    }

private Q_SLOTS:
    void badge_data()
    {
        QTest::addColumn<AppSection>("section");
        QTest::addColumn<BadgeReadings>("readings");
        QTest::addColumn<double>("seenAt");
        QTest::addColumn<std::optional<SidebarBadge>>("badge");
        using B = std::optional<SidebarBadge>;
        const AppSection home = AppSection::home, storage = AppSection::storage, memory = AppSection::memory,
                         health = AppSection::health;

        BadgeReadings high1, high2;
        high1.highFindings = 1;
        high2.highFindings = 2;
        QTest::newRow("home, nothing") << home << BadgeReadings {} << 0.0 << B();
        QTest::newRow("home, one") << home << high1 << 0.0 << B(SidebarBadge {Tint::standardRed, "1 thing to fix first"});
        QTest::newRow("home, two, standard red")
            << home << high2 << 0.0 << B(SidebarBadge {Tint::standardRed, "2 things to fix first"});

        QTest::newRow("storage, no volume") << storage << BadgeReadings {} << 0.0 << B();
        QTest::newRow("500 GB, 60 free") << storage << disk(500'000'000'000, 60'000'000'000) << 0.0 << B();
        QTest::newRow("500 GB, 30 free: low")
            << storage << disk(500'000'000'000, 30'000'000'000) << 0.0 << B(SidebarBadge {Tint::warning, "30 GB free, low"});
        QTest::newRow("500 GB, 24 free: almost full") << storage << disk(500'000'000'000, 24'000'000'000) << 0.0
                                                      << B(SidebarBadge {Tint::critical, "24 GB free, almost full"});
        QTest::newRow("50 GB, just under 8 GB: low") << storage << disk(50'000'000'000, 7'999'999'999) << 0.0
                                                     << B(SidebarBadge {Tint::warning, "8 GB free, low"});
        QTest::newRow("50 GB, 8 GB: fine") << storage << disk(50'000'000'000, 8'000'000'000) << 0.0 << B();
        QTest::newRow("50 GB, just under 4 GB: almost full")
            << storage << disk(50'000'000'000, 3'999'999'999) << 0.0
            << B(SidebarBadge {Tint::critical, "4 GB free, almost full"});

        BadgeReadings warning, critical, slowdowns, warningAndSlowdowns;
        warning.pressureLevel = PressureLevel::warning;
        critical.pressureLevel = PressureLevel::critical;
        slowdowns.pressureLevel = PressureLevel::normal;
        slowdowns.severeSlowdownEnds = {at(1000), at(2000), at(3000)};
        warningAndSlowdowns = slowdowns;
        warningAndSlowdowns.pressureLevel = PressureLevel::warning;
        QTest::newRow("memory, warning") << memory << warning << 0.0 << B(SidebarBadge {Tint::warning, "Under pressure"});
        QTest::newRow("memory, critical")
            << memory << critical << 0.0 << B(SidebarBadge {Tint::critical, "Out of headroom"});
        QTest::newRow("memory, never seen: all new")
            << memory << slowdowns << 0.0 << B(SidebarBadge {Tint::critical, "3 new severe slowdowns"});
        QTest::newRow("memory, seen at an end: strictly later only")
            << memory << slowdowns << 2000.0 << B(SidebarBadge {Tint::critical, "1 new severe slowdown"});
        QTest::newRow("memory, all seen") << memory << slowdowns << 3000.0 << B();
        QTest::newRow("memory, pressure hides the count")
            << memory << warningAndSlowdowns << 0.0 << B(SidebarBadge {Tint::warning, "Under pressure"});

        BadgeReadings battery, batteryThermal, all;
        battery.batteryPoor = true;
        batteryThermal.batteryPoor = batteryThermal.thermalPoor = true;
        all.batteryPoor = all.drivePoor = all.thermalPoor = true;
        QTest::newRow("health, none") << health << BadgeReadings {} << 0.0 << B();
        QTest::newRow("health, one") << health << battery << 0.0 << B(SidebarBadge {Tint::critical, "Battery needs attention"});
        QTest::newRow("health, two")
            << health << batteryThermal << 0.0 << B(SidebarBadge {Tint::critical, "Battery and Temperature need attention"});
        QTest::newRow("health, three") << health << all << 0.0
                                       << B(SidebarBadge {Tint::critical, "Battery, Disk and Temperature need attention"});
        QTest::newRow("apps never") << AppSection::apps << all << 0.0 << B();
    }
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
        QCOMPARE(navigator.tab(AppSection::storage), SectionTab::storageExplore);
        QCOMPARE(qobject_cast<PlaceholderPage*>(storage->page())->subtitle(), QStringLiteral("Folders"));
        navigator.selectSection(AppSection::home);
        navigator.selectSection(AppSection::storage);
        QCOMPARE(qobject_cast<TabbedSection*>(content.detail())->currentTab(), SectionTab::storageExplore);

        // A page lies over the section; its back button returns to it.
        navigator.setSection(AppSection::memory);
        navigator.setPage(AppPage::spryloNow());
        auto* page = qobject_cast<PlaceholderPage*>(content.detail());
        QVERIFY(page && page->backButton());
        QCOMPARE(page->backButton()->text(), QStringLiteral("Memory"));
        page->backButton()->click();
        QVERIFY(!navigator.page());
        QCOMPARE(qobject_cast<TabbedSection*>(content.detail())->currentTab(), SectionTab::memoryNow);

        // The sidebar follows the section and reports clicks to the navigator.
        QCOMPARE(content.sidebar()->selection(), AppSection::memory);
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
        std::function<void()> back;
        content.setPageView(AppPage::Kind::spryloNow, [&back](const AppPage&, const QString& returnTitle, std::function<void()> goBack) {
            back = goBack;
            return new QLabel(returnTitle);
        });

        navigator.selectSection(AppSection::health);
        QCOMPARE(qobject_cast<QLabel*>(content.detail())->text(), QStringLiteral("health"));
        // A view registered while its section is on screen replaces the placeholder made before.
        navigator.selectSection(AppSection::settings);
        QVERIFY(qobject_cast<PlaceholderPage*>(content.detail()));
        content.setSectionView(AppSection::settings, [] { return new QLabel(QStringLiteral("settings")); });
        QCOMPARE(qobject_cast<QLabel*>(content.detail())->text(), QStringLiteral("settings"));
        navigator.show(AppDestination::of(SectionTab::memoryNow));
        QCOMPARE(qobject_cast<QLabel*>(qobject_cast<TabbedSection*>(content.detail())->page())->text(), QStringLiteral("now"));
        navigator.select(SectionTab::memoryHistory);
        QVERIFY(qobject_cast<PlaceholderPage*>(qobject_cast<TabbedSection*>(content.detail())->page()));
        navigator.setPage(AppPage::spryloNow());
        QCOMPARE(qobject_cast<QLabel*>(content.detail())->text(), QStringLiteral("Memory"));
        back();
        QVERIFY(!navigator.page());
        QVERIFY(qobject_cast<TabbedSection*>(content.detail()));
    }

    void lookingAtHistoryMarksSlowdownsSeen()
    {
        auto settings = freshSettings("seen");
        test::FakeClock clock(at(5000));
        AppNavigator navigator;
        MainWindowContent content(navigator, *settings, clock);
        BadgeReadings readings;
        readings.severeSlowdownEnds = {at(4000), at(4500)};
        content.setReadings([&readings] { return readings; });
        QCOMPARE(content.sidebar()->item(AppSection::memory)->badge()->reason, QStringLiteral("2 new severe slowdowns"));

        navigator.select(SectionTab::memoryHistory);
        QVERIFY(!settings->contains(SettingKey::timelineSeenAt)); // not on screen yet
        navigator.selectSection(AppSection::memory);
        QCOMPARE(settings->value(SettingKey::timelineSeenAt).toDouble(), 5000.0);
        QVERIFY(!content.sidebar()->item(AppSection::memory)->badge());

        // A new slowdown ends while History is shown; leaving marks the moment again.
        clock.set(at(6000));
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
        content.sidebar()->toggleButton()->click();
        QVERIFY(content.sidebar()->isCollapsed());
        QCOMPARE(settings->value(SettingKey::sidebarCollapsed).toBool(), true);
        QCOMPARE(content.sidebar()->width(), Sidebar::collapsedWidth);

        settings->setValue(SettingKey::sidebarCollapsed, false); // as the main menu does
        content.followCollapseSetting();
        QVERIFY(!content.sidebar()->isCollapsed());
        content.setPreviewSidebarCollapsed(true);
        QVERIFY(content.sidebar()->isCollapsed());
    }
};

QTEST_MAIN(TestMainWindowContent)
#include "tst_MainWindowContent.moc"
