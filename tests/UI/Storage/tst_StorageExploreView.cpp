// The Explore tab over the real storage engine in a temporary home: the
// folder map card from first launch to a measured map, its status and
// clearable link, the cards that follow a breakdown, the Full Disk Access
// banner, the way into the folder explorer and back; images of the tab and
// of the disk map with a category's detail.
#include "UI/Storage/StorageExploreView.h"

#include "Services/AppNavigator.h"
#include "Storage/Explorer/HomeMapCache.h"
#include "UI/Components/Widgets/FullDiskAccessBanner.h"
#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/Storage/DiskCategoryDetail.h"
#include "UI/Storage/DiskExplorerView.h"
#include "UI/Storage/DiskMap.h"
#include "UI/Storage/DiskMapPanel.h"
#include "UI/Storage/DiskTrendCard.h"
#include "UI/Storage/FolderMapCard.h"
#include "UI/Storage/FolderTreemap.h"
#include "UI/Storage/RowButton.h"
#include "UI/Storage/SystemDataCard.h"

#include "FakeClock.h"
#include "ScreenImages.h"
#include "StorageTestEngine.h"
#include "TestHome.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace sprylo;
using Item = FolderExplorer::Item;

namespace {

// The volume is a constant, but access is read through the pointer at each call, so a test can
// flip its bool while the view lives. That bool must outlive the view.
StorageExploreView::Sources sources(bool* access)
{
    return {[] { return std::optional(VolumeCapacity {1'000'000'000'000, 400'000'000'000}); }, [access] { return *access; }};
}

// Later tests rely on these names: Projects holds the single folder app that gets moved, .cache is
// the entry matched against clearable bytes, and Videos is the one withheld. Renaming one here
// breaks them.
void fillHome(const test::TestHome& home)
{
    home.write(QStringLiteral("Videos/holiday.mkv"), QByteArray(3'000'000, 'v'));
    home.write(QStringLiteral("Projects/app/src.c"), QByteArray(1'200'000, 'p'));
    home.write(QStringLiteral(".cache/thumbnails/t"), QByteArray(900'000, 't'));
    home.write(QStringLiteral(".config/editor/state"), QByteArray(300'000, 'c'));
    home.write(QStringLiteral("notes.txt"), QByteArray(5'000, 'n'));
}

} // namespace

// Each test makes its own temporary home, so no measured state passes from one to the next. Cards
// and views hold on to the explorer and clock they are given, which is why those are declared
// first and destroyed last.
class TestStorageExploreView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void measuredText_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // 59 and 60 seconds lie on either side of the first step: below a full minute no number is
        // given.
        QTest::newRow("59 seconds") << 59 << QStringLiteral("Updated just now");
        QTest::newRow("60 seconds") << 60 << QStringLiteral("Updated 1 minute ago");
        // A negative age puts the measurement ten minutes after now, as when the system clock was
        // set back; it reads as fresh and not as a negative count.
        QTest::newRow("in the future") << -600 << QStringLiteral("Updated just now");
        QTest::newRow("2 hours") << 7200 << QStringLiteral("Updated 2 hours ago");
    }
    void measuredText()
    {
        QFETCH(int, secondsAgo);
        QFETCH(QString, expected);
        // A fixed now makes the text depend on the difference alone: 7200 seconds ago is 10:00
        // against 12:00, hence 2 hours.
        const QDateTime now(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);
        QCOMPARE(FolderMapCard::measuredText(now.addSecs(-secondsAgo), now), expected);
    }

    // First launch: no map and a progress line; then the measured map with
    // its status; measuring another folder does not read as refreshing.
    void folderMapCardFromFirstLaunch()
    {
        test::TestHome home;
        fillHome(home);
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        // The options go by position: whether full disk access is granted, the clearable bytes by
        // path, whether the clearable link has somewhere to lead, and at the end the clock that
        // ages are reckoned from.
        FolderMapCard card(folders, {true, {}, true, 180, &setup.engine().clock()});
        // Constructing the card measures nothing; the work starts when it is shown, so this
        // first-launch state can be checked without a race.
        QVERIFY(!card.isShowingMap());
        QCOMPARE(card.placeholderText(), QStringLiteral("Calculating your home folder…"));
        QVERIFY(card.statusText().isEmpty());
        QString progressSeen;
        // Progress exists only while measuring runs and is gone once waitForIdle returns, so the
        // first text is caught as it passes. The connection has to be made before the card is
        // shown.
        connect(&folders, &FolderExplorer::progressChanged, this, [&] {
            if (progressSeen.isEmpty() && folders.progress())
                progressSeen = card.progressText();
        });
        card.show(); // lists and measures the home folder
        folders.waitForIdle();
        QVERIFY(progressSeen.endsWith(QStringLiteral(" done")));
        QVERIFY(card.isShowingMap());
        QCOMPARE(card.statusText(), QStringLiteral("Updated just now"));
        QCOMPARE(card.treemap()->options().scope, QStringLiteral("your home folder"));

        folders.open(QUrl::fromLocalFile(home.path() + QStringLiteral("/Projects")));
        // Projects is being measured, not the home folder the card maps, so the status must stay
        // as it is.
        QVERIFY(folders.isMeasuring());
        QVERIFY(!card.isStatusRefreshing());
        folders.waitForIdle();
        // Going back to the root measures the home folder again while the old map stays up, and
        // now the status does get its suffix.
        folders.goBack(folders.root());
        QVERIFY(card.isStatusRefreshing());
        QVERIFY(card.statusText().endsWith(QStringLiteral(" · Refreshing")));
        folders.waitForIdle();

        QSignalSpy explore(&card, &FolderMapCard::exploreRequested);
        card.seeAllButton()->click();
        QCOMPARE(explore.size(), 1);
        // An empty address names no folder: the explorer is to open where it already is.
        QVERIFY(explore[0][0].toUrl().isEmpty());
    }

    // The status says how old the oldest size of the map is, not when the
    // last folder was measured; a move makes the home folder's total old, and
    // the measurement that follows makes the whole map new.
    void folderMapSaysHowOldItsSizesAre()
    {
        test::TestHome home;
        fillHome(home);
        test::FakeClock clock(QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC));
        test::StorageTestEngine setup(home.path());
        // The clock goes into the services before make() builds the engine, and the card gets the
        // same one, so measuring times and the ages reckoned from them can be compared exactly.
        setup.services.clock = &clock;
        FolderExplorer& folders = setup.make().folders();
        FolderMapCard::Options options;
        options.clock = &clock;
        FolderMapCard card(folders, options);
        card.show();
        QTRY_VERIFY_WITH_TIMEOUT(card.isShowingMap() && !folders.isMeasuring(), 30000);
        folders.waitForIdle();
        const QDateTime first = clock.now();
        QCOMPARE(folders.homeMap()->measuredAt, first);
        // An entry that isn't in the map gives an invalid time, which equals no clock reading, so
        // the waits below go on until the entry appears.
        const auto measuredAt = [&folders](const QString& name) {
            for (const Item& item : folders.homeMap()->items)
                if (item.name == name)
                    return item.measuredAt;
            return QDateTime();
        };

        // Thirteen minutes tell old sizes from new ones: what was measured at the start carries
        // 12:00, what is measured from here on 12:13.
        clock.advance(13 * 60);
        folders.open(QUrl::fromLocalFile(home.path() + QStringLiteral("/Projects")));
        QTRY_VERIFY_WITH_TIMEOUT(!folders.isMeasuring() && !folders.items().isEmpty(), 30000);
        std::optional<FolderExplorer::MoveCheck> check;
        // A move takes two steps: the check answers through its callback, and commitMove takes
        // that very check. Both answers arrive later, so each is waited for before going on.
        folders.prepareMove(folders.items().first(), [&check](const FolderExplorer::MoveCheck& c) { check = c; });
        QTRY_VERIFY_WITH_TIMEOUT(check.has_value(), 30000);
        QCOMPARE(check->item.name, QStringLiteral("app"));
        std::optional<bool> moved;
        // A missing outcome sets moved to false instead of leaving it empty, so a failed move ends
        // the wait and is caught by the check after it.
        folders.commitMove(*check, [&moved](const std::optional<TrashService::Outcome>& outcome) {
            moved = outcome && outcome->movedCount == 1;
        });
        QTRY_VERIFY_WITH_TIMEOUT(moved.has_value(), 30000);
        QVERIFY(*moved);
        folders.goBack(folders.root());
        // The Trash's row carrying 12:13 shows that the measurement after the move has reached the
        // map; an idle explorer alone would not prove that.
        QTRY_VERIFY_WITH_TIMEOUT(!folders.isMeasuring() && measuredAt(QStringLiteral("Trash")) == clock.now(), 30000);

        // The Trash took the folder in and Projects lost it: the home folder's
        // total holds no more, and it is measured again with every entry, so
        // the map is as new as that measurement, and says what du says.
        for (const QString& name : {QStringLiteral("Projects"), QStringLiteral("Videos"), QStringLiteral(".cache")})
            QCOMPARE(measuredAt(name), clock.now());
        // The map is as old as its oldest size. Had one entry kept its 12:00, this would be 12:00
        // too and the status would speak of 13 minutes.
        QCOMPARE(folders.homeMap()->measuredAt, clock.now());
        QCOMPARE(card.statusText(), QStringLiteral("Updated just now"));
        // A measurement the move's own changes started may end after the
        // one above; the figure settles on what du says.
        QTRY_COMPARE_WITH_TIMEOUT(folders.totalBytes(), test::du(home.path()), 30000);

        // Measured again as a whole later, it is new again.
        clock.advance(5 * 60);
        // It is 12:18 now and nothing has changed on disk, so only an explicit request brings the
        // map's time forward.
        folders.measureAgain();
        QTRY_VERIFY_WITH_TIMEOUT(!folders.isMeasuring() && folders.homeMap()->measuredAt == clock.now(), 30000);
        QCOMPARE(card.statusText(), QStringLiteral("Updated just now"));
    }

    void nothingMeasuredInTheMap()
    {
        test::TestHome home;
        const QString cache = home.path() + QStringLiteral("/map.json");
        // The saved map has one entry, a folder of zero bytes, and is written before the explorer
        // is made. As load() is not called, the card shows what the file held: nothing to draw,
        // yet an age of one hour.
        HomeMapCache::save(
            {home.path(), QDateTime::currentDateTimeUtc().addSecs(-3600), {}, {{home.path() + QStringLiteral("/Empty"), true, 0}}},
            cache);
        FolderExplorer folders(home.path(), QStringList {}, cache, Clock::system());
        FolderMapCard card(folders, {false, {}, false, 180, &Clock::system()});
        QCOMPARE(card.placeholderText(), QStringLiteral("Nothing to show yet."));
        QCOMPARE(card.statusText(), QStringLiteral("Updated 1 hour ago"));
    }

    void clearableLink_data()
    {
        QTest::addColumn<uint64_t>("bytes");
        QTest::addColumn<bool>("offers");
        QTest::addColumn<bool>("shown");
        QTest::newRow("just under") << uint64_t(499'999'999) << true << false;
        // The limit is inclusive: 500,000,000 bytes bring up the link and one byte less does not.
        QTest::newRow("at the limit") << uint64_t(500'000'000) << true << true;
        QTest::newRow("nowhere to open") << uint64_t(900'000'000) << false << false;
    }
    void clearableLink()
    {
        QFETCH(uint64_t, bytes);
        QFETCH(bool, offers);
        QFETCH(bool, shown);
        test::TestHome home;
        fillHome(home);
        // Without a cache file the map comes from the measurement below alone.
        FolderExplorer folders(home.path(), QStringList {}, std::nullopt, Clock::system());
        folders.load();
        folders.waitForIdle();
        // Only entries keyed by the path of one of the map's items count.
        const QMap<QString, uint64_t> clearable {{home.path() + QStringLiteral("/.cache"), bytes},
                                                 {home.path() + QStringLiteral("/elsewhere"), 5'000'000'000}};
        // The 5 GB under elsewhere would pass the limit by itself, so the row just under it also
        // proves that this entry is left out of the sum.
        FolderMapCard card(folders, {false, clearable, offers, 180, &Clock::system()});
        QCOMPARE(card.clearableLink() != nullptr, shown);
        if (shown) {
            QSignalSpy asked(&card, &FolderMapCard::clearSafelyRequested);
            card.clearableLink()->click();
            QCOMPARE(asked.size(), 1);
        }
    }

    void withheldNoteOnlyWithAccess()
    {
        test::TestHome home;
        fillHome(home);
        FolderExplorer folders(home.path(), QStringList {home.path() + QStringLiteral("/Videos")}, std::nullopt, Clock::system());
        folders.load();
        folders.waitForIdle();
        // Both cards share one explorer with Videos withheld and differ in the first option alone,
        // so that flag decides whether the note appears.
        FolderMapCard without(folders, {false, {}, false, 180, &Clock::system()});
        QVERIFY(!without.showsWithheldNote());
        FolderMapCard with(folders, {true, {}, false, 180, &Clock::system()});
        QVERIFY(with.showsWithheldNote());
    }

    void tab()
    {
        test::TestHome home;
        fillHome(home);
        test::StorageTestEngine setup(home.path());
        StorageEngine& engine = setup.make();
        AppNavigator navigator;
        bool access = false;
        // The view asks for access through this bool's address, which is why the bool is declared
        // before it.
        StorageExploreView view(engine.parts(), navigator, *setup.impact, sources(&access));
        view.resize(980, 900);
        QVERIFY(view.accessBanner());
        QVERIFY(!view.systemDataCard());
        QVERIFY(!view.trendCard());
        view.show(); // reads the volume, scans, measures the breakdown
        QTRY_VERIFY_WITH_TIMEOUT(engine.model().breakdown() && !engine.breakdowns().isMeasuring(), 30000);
        engine.folders().waitForIdle();
        // This card needs a breakdown, so it is absent before the scan and present after it. The
        // trend card needs history as well, and one measurement is not enough for that.
        QVERIFY(view.systemDataCard());
        QVERIFY(!view.trendCard()); // no history yet

        QCOMPARE(engine.volume(), std::optional(VolumeCapacity {1'000'000'000'000, 400'000'000'000}));

        access = true;
        // Changing the bool notifies nobody; recheck makes the view ask again and take the banner
        // away.
        view.recheck();
        QVERIFY(!view.accessBanner());
        QVERIFY(test::saveScreens(view, QStringLiteral("explore-tab")));

        // Into the explorer at a folder, and back: the explorer returns to its root.
        const QUrl projects = QUrl::fromLocalFile(home.path() + QStringLiteral("/Projects"));
        view.exploreFolders(projects);
        QVERIFY(engine.isExploringFolders());
        QVERIFY(view.explorerPage());
        QCOMPARE(engine.folders().current(), projects);
        engine.folders().waitForIdle();
        // Stands in for the user closing the page. The checks that follow don't wait, so the page
        // and the explorer's place must be given up while the signal is handled.
        Q_EMIT view.explorerPage()->closeRequested();
        QVERIFY(!engine.isExploringFolders());
        QVERIFY(!view.explorerPage());
        QCOMPARE(engine.folders().current(), engine.folders().root());
        // The return to the root may have started a measurement; it ends before the explorer is
        // opened again.
        engine.folders().waitForIdle();
        view.exploreFolders(QUrl()); // where it is
        QCOMPARE(engine.folders().path(), QList<QUrl> {engine.folders().root()});

        Q_EMIT view.folderMapCard()->clearSafelyRequested();
        QCOMPARE(navigator.page(), std::optional(AppPage::checkUp(CheckUpScope::caches)));
    }

    // The disk map with a selected category and its detail, and a trend, as a capacity card would hold them.
    void diskMapScreens()
    {
        // The figures agree with each other: the categories add up to 416 GB, which is the 512 GB
        // of the volume less the 96 GB available.
        DiskBreakdown b;
        b.volume = {512'000'000'000, 96'000'000'000};
        const auto item = [](const char* path, uint64_t bytes) {
            return DiskBreakdown::Item {QUrl::fromLocalFile(QString::fromUtf8(path)), bytes};
        };
        b.categories = {{DiskBreakdown::Kind::system, 38'000'000'000, {}, {}},
                        {DiskBreakdown::Kind::swap, 4'000'000'000, {}, {}},
                        {DiskBreakdown::Kind::apps, 61'000'000'000, {}, {}},
                        {DiskBreakdown::Kind::appData, 44'000'000'000, {item("/home/ada/.config/Slack", 6'000'000'000)}, {}},
                        {DiskBreakdown::Kind::yourFiles,
                         152'000'000'000,
                         {item("/home/ada/Videos", 88'000'000'000), item("/home/ada/Pictures", 31'000'000'000),
                          item("/home/ada/Downloads", 19'000'000'000)},
                         {}},
                        {DiskBreakdown::Kind::developer, 23'000'000'000, {}, {}},
                        {DiskBreakdown::Kind::caches, 17'000'000'000, {item("/home/ada/.cache/thumbnails", 4'000'000'000)}, {}},
                        {DiskBreakdown::Kind::other, 77'000'000'000, {}, {}}};
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        // Created without a parent; the layout hands the widgets to host, which deletes them when
        // it goes out of scope.
        auto* map = new DiskMap(b);
        map->setSelected(DiskBreakdown::Kind::yourFiles);
        column->addWidget(map);
        column->addWidget(new DiskCategoryDetail(*b.category(DiskBreakdown::Kind::yourFiles), true));
        test::FakeClock clock;
        DiskTrend trend;
        trend.since = clock.now().addDays(-6);
        trend.freeChange = -7'400'000'000;
        trend.growth = {{QStringLiteral("Videos"), 5'100'000'000, QUrl::fromLocalFile(QStringLiteral("/home/ada/Videos")),
                         DiskBreakdown::Kind::yourFiles, false},
                        {QStringLiteral("Application caches"), 1'300'000'000, std::nullopt, std::nullopt, true}};
        trend.belowRecommendedOn = clock.now().addDays(9);
        // Seven points, from 103.4 GB down to 96.2 GB. The day is widened to 64 bits before
        // multiplying, since 2 times 1,200,000,000 already exceeds a 32-bit int.
        for (int day = 0; day <= 6; ++day)
            trend.freeSeries << DiskTrend::FreePoint {trend.since.addDays(day),
                                                      uint64_t(103'400'000'000 - int64_t(day) * 1'200'000'000)};
        column->addWidget(new DiskTrendCard(trend, 51'200'000'000, clock));
        column->addStretch(1);
        host.resize(900, 900);
        Appearance::setFor(&host, Appearance(Appearance::Scheme::light, true)); // the tooltip shows without fading in
        host.show();
        // The bar gets its final place and width once the window is laid out and exposed, so the
        // hover comes after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        map->hoverBar(300);
        QVERIFY(test::saveScreens(host, QStringLiteral("disk-map")));
    }
};

QTEST_MAIN(TestStorageExploreView)
#include "tst_StorageExploreView.moc"
