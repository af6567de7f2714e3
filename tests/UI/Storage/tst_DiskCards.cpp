// The disk views that take plain values: the disk map's geometry, hit test
// and texts, its selection and legend; a category's detail card; the
// system-data card; and the trend card with its sparkline and growth rows.
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Storage/DiskCategoryDetail.h"
#include "UI/Storage/DiskGrowthRow.h"
#include "UI/Storage/DiskItemIdentity.h"
#include "UI/Storage/DiskMap.h"
#include "UI/Storage/DiskTrendCard.h"
#include "UI/Storage/ExplainedRow.h"
#include "UI/Storage/FreeSpaceSparkline.h"
#include "UI/Storage/RevealButton.h"
#include "UI/Storage/SystemDataCard.h"

#include "FakeClock.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/Storage/RowButton.h"

#include <QPushButton>
#include <QtTest>

using namespace sprylo;
using Kind = DiskBreakdown::Kind;
using Category = DiskBreakdown::Category;

namespace {

// Fills the aggregate by position and leaves the fourth field empty, so a change in the field
// order of DiskBreakdown::Category has to be followed here.
Category category(Kind kind, uint64_t bytes, QList<DiskBreakdown::Item> biggest = {})
{
    return Category {kind, bytes, biggest, {}};
}

// The defaults are a 1 TB volume with 200 GB available, so on a bar 1,000 points wide one point
// stands for 1 GB. The categories are not made to add up to the used space: most tests list less
// than the 800 GB in use.
DiskBreakdown breakdown(QList<Category> categories, uint64_t total = 1'000'000'000'000, uint64_t available = 200'000'000'000)
{
    DiskBreakdown b;
    b.volume = {total, available};
    b.categories = std::move(categories);
    return b;
}

// findChildren descends through nested widgets and also returns hidden labels, so a text found
// here exists in the widget tree but need not be visible.
QStringList texts(const QWidget* in)
{
    QStringList out;
    for (const QLabel* label : in->findChildren<QLabel*>())
        out << label->text();
    return out;
}

// Another aggregate filled by position. Without a url the item has no place on disk, without a
// kind it belongs to no category, and atLeast marks the bytes as a lower bound.
DiskTrend::Growth growth(const QString& name, uint64_t bytes, std::optional<QUrl> url = {}, std::optional<Kind> kind = {},
                         bool atLeast = false)
{
    return DiskTrend::Growth {name, bytes, url, kind, atLeast};
}

} // namespace

// QTest runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads its columns with QFETCH. The tests build
// their own widgets and values, so they don't depend on running in this order.
class TestDiskCards : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- Disk map ----------------------------------------------------------

    void hitTest_data()
    {
        // The column types have to match exactly what the rows stream in, because QTest checks
        // them at run time. That is why the rows spell out uint64_t(1000) and
        // std::optional<Kind>() instead of a plain number or std::nullopt.
        QTest::addColumn<QList<Category>>("categories");
        QTest::addColumn<uint64_t>("total");
        QTest::addColumn<double>("x");
        QTest::addColumn<std::optional<Kind>>("expected");
        // On a 1,000-point bar of 1,000 bytes, 300 bytes span 299 points and a 1-point gap.
        const QList<Category> two {category(Kind::apps, 300), category(Kind::caches, 200)};
        // Apps covers 0 to 299 and its gap ends at 300. Caches takes 199 points and a gap, from
        // there to 500.
        QTest::newRow("inside the first") << two << uint64_t(1000) << 150.0 << std::optional(Kind::apps);
        // The end of a segment belongs to it, gap included: 300.0 is still Apps.
        QTest::newRow("on the end of the first's gap") << two << uint64_t(1000) << 300.0 << std::optional(Kind::apps);
        QTest::newRow("one point further") << two << uint64_t(1000) << 301.0 << std::optional(Kind::caches);
        // The two segments and their gaps end at 500, so 500.5 lies in the free part, which has no
        // kind and is expected as an empty optional.
        QTest::newRow("past the last: free") << two << uint64_t(1000) << 500.5 << std::optional<Kind>();
        QTest::newRow("no categories") << QList<Category>() << uint64_t(1000) << 0.0 << std::optional<Kind>();
        const QList<Category> withEmpty {category(Kind::swap, 0), category(Kind::apps, 300)};
        // An empty category is 2 points wide plus the 1-point gap, so swap ends at 3.0, inclusive,
        // and 3.5 already belongs to Apps.
        QTest::newRow("an empty category keeps 2 points") << withEmpty << uint64_t(1000) << 3.0 << std::optional(Kind::swap);
        QTest::newRow("and the next begins after them") << withEmpty << uint64_t(1000) << 3.5 << std::optional(Kind::apps);
        // With a total of 0 every segment has width 0 and just the gaps advance: Apps ends at 1,
        // Caches at 2. So 1.5 hits Caches and 2.5 is free.
        QTest::newRow("no capacity: 1-point steps") << two << uint64_t(0) << 1.5 << std::optional(Kind::caches);
        QTest::newRow("no capacity: then free") << two << uint64_t(0) << 2.5 << std::optional<Kind>();
    }
    void hitTest()
    {
        QFETCH(QList<Category>, categories);
        QFETCH(uint64_t, total);
        QFETCH(double, x);
        QFETCH(std::optional<Kind>, expected);
        QCOMPARE(DiskMap::kindAt(x, 1000, categories, total), expected);
    }

    void geometryAndTexts()
    {
        // The arguments are bytes, total and bar width: 300 of 1,000 on 1,000 points gives 300,
        // less the gap of 1.
        QCOMPARE(DiskMap::segmentWidth(300, 1000, 1000), 299.0);
        // The minimum of 2 points keeps a category of 0 bytes visible, but it does not apply when
        // the total is 0, as the next check shows.
        QCOMPARE(DiskMap::segmentWidth(0, 1000, 1000), 2.0);
        QCOMPARE(DiskMap::segmentWidth(300, 0, 1000), 0.0);
        // A 100 GB disk needs 10 GB free: the line stands at 90 % less a point.
        QCOMPARE(DiskMap::markerOffset(100'000'000'000, 1000), 899.0);
        QCOMPARE(DiskMap::markerOffset(0, 1000), 999.0);
        // A plain tenth would put the line at 899 for this disk too. The negative offset shows
        // that the space needed has a lower bound above 4 GB, and callers have to expect a
        // position left of the bar.
        QVERIFY(DiskMap::markerOffset(4'000'000'000, 1000) < 0); // the disk is smaller than what it needs
        // 4 of 1,000 is 0.4 %, which would round to a misleading 0, so a small share gets words
        // instead.
        QCOMPARE(DiskMap::percent(4, 1000), QStringLiteral("under 1%"));
        // 2.5 % becomes 3 and, below, 1.5 % becomes 2: halves go up. Rounding halves to the even
        // number would give 2 in both cases. A total of 0 gives 0% and no division by zero.
        QCOMPARE(DiskMap::percent(25, 1000), QStringLiteral("3%"));
        QCOMPARE(DiskMap::percent(15, 1000), QStringLiteral("2%"));
        QCOMPARE(DiskMap::percent(5, 0), QStringLiteral("0%"));
        // The first argument is the bar's width, the second the pointer's position. The expected
        // values fit a tooltip 260 points wide, centred on the pointer and kept within the bar:
        // 500 − 130 = 370, and 950 − 130 = 820 is held at 1000 − 260 = 740. On a bar of 200 points
        // it doesn't fit, and the left edge wins with 0.
        QCOMPARE(DiskMap::tooltipX(200, 150), 0.0);
        QCOMPARE(DiskMap::tooltipX(1000, 100), 0.0);
        QCOMPARE(DiskMap::tooltipX(1000, 500), 370.0);
        QCOMPARE(DiskMap::tooltipX(1000, 950), 740.0);
        // The arguments are the segment's own kind, the hovered kind and the selected kind. With
        // neither hovered nor selected, nothing is dimmed.
        QCOMPARE(DiskMap::emphasis(Kind::apps, std::nullopt, std::nullopt), 1.0);
        QCOMPARE(DiskMap::emphasis(Kind::apps, Kind::caches, Kind::apps), 0.35); // hovering wins over the selection
        QCOMPARE(DiskMap::emphasis(Kind::apps, std::nullopt, Kind::apps), 1.0);
    }

    void legendOrder()
    {
        // Kind::other is by far the largest here and still has to come last. The rest go by size,
        // and Apps and Your files, tied at 5, come out in the order they were given.
        const QList<Category> categories {category(Kind::apps, 5), category(Kind::other, 900), category(Kind::caches, 7),
                                          category(Kind::yourFiles, 5)};
        QList<Kind> kinds;
        for (const Category& c : DiskMap::legendOrder(categories))
            kinds << c.kind;
        QCOMPARE(kinds, (QList<Kind> {Kind::caches, Kind::apps, Kind::yourFiles, Kind::other}));
    }

    void selection()
    {
        // On a bar of 1,000 points Apps reaches to 300 and Caches to 500, and everything beyond is
        // free. The clicks at 100, 400 and 990 depend on these sizes.
        DiskMap map(breakdown({category(Kind::apps, 300'000'000'000), category(Kind::caches, 200'000'000'000)}));
        map.resize(1000, 200);
        map.show();
        QSignalSpy asked(&map, &DiskMap::selectionRequested);
        map.clickBar(100);
        QCOMPARE(map.selected(), std::optional(Kind::apps));
        map.clickBar(400); // another segment replaces it
        QCOMPARE(map.selected(), std::optional(Kind::caches));
        map.clickBar(400); // the selected one clears it
        QCOMPARE(map.selected(), std::nullopt);
        map.clickBar(100);
        map.clickBar(990); // the free part clears it
        QCOMPARE(map.selected(), std::nullopt);
        // One signal per click on the bar, including the clicks that clear the selection.
        QCOMPARE(asked.size(), 5);

        map.legendRows().first()->click(); // largest first: Apps
        QCOMPARE(map.selected(), std::optional(Kind::apps));
        // The legend toggles just as the bar does. The row is fetched again and not kept from the
        // first click, so the test doesn't rely on the same row object surviving a change of
        // selection.
        map.legendRows().first()->click();
        QCOMPARE(map.selected(), std::nullopt);
    }

    void tooltip()
    {
        // The tooltip shows the last part of this path, "thumbnails", not the whole path.
        const QUrl big = QUrl::fromLocalFile(QStringLiteral("/home/ada/.cache/thumbnails"));
        DiskMap map(
            breakdown({category(Kind::caches, 300'000'000'000, {{big, 2'000'000'000}}), category(Kind::apps, 200'000'000'000)}));
        map.resize(1000, 200);
        map.show();
        // Point 10 lies in Caches, which holds 300 GB of 1 TB, hence the 30%.
        map.hoverBar(10);
        QVERIFY(map.isShowingTooltip());
        QStringList shown = texts(map.tooltip());
        QVERIFY(shown.contains(QStringLiteral("Caches")));
        QVERIFY(shown.contains(QStringLiteral("30% of the disk")));
        QVERIFY(shown.contains(QStringLiteral("Biggest: thumbnails, 2 GB")));
        map.hoverBar(400);
        // Apps was built without items, so its tooltip has no line for the biggest one. The texts
        // are joined so that the search covers parts of a label too; contains on the list would
        // compare whole texts.
        QVERIFY(!texts(map.tooltip()).join(QLatin1Char('|')).contains(QStringLiteral("Biggest:")));
        map.hoverBar(900);
        shown = texts(map.tooltip());
        QVERIFY(shown.contains(QStringLiteral("Free")));
        // The free size is the volume's available figure, not what the categories leave over: 1 TB
        // less 500 GB would read 500 GB.
        QVERIFY(shown.contains(QStringLiteral("200 GB")));
        QVERIFY(
            shown.join(QLatin1Char('|')).contains(QStringLiteral("Keep about 100 GB free: below it, updates and saves can fail.")));
        // Leaving has to undo both the tooltip and the hovered kind, since a hovered kind left
        // behind would keep the other segments dimmed.
        map.leaveBar();
        QVERIFY(!map.isShowingTooltip());
        QCOMPARE(map.hovered(), std::nullopt);
    }

    void legendShowsSixThenAll()
    {
        QList<Category> six;
        for (Kind kind : {Kind::system, Kind::apps, Kind::appData, Kind::yourFiles, Kind::caches, Kind::other})
            six << category(kind, 1'000'000'000);
        DiskMap small(breakdown(six));
        QCOMPARE(small.legendRows().size(), 6);
        // The map is never shown in this test, so isVisible would be false either way. isHidden
        // tells whether the button itself was hidden.
        QVERIFY(small.showAllButton()->isHidden());

        QList<Category> seven = six;
        // Seven is the smallest count at which the legend folds: it still shows six rows, and the
        // button names the full number.
        seven.insert(1, category(Kind::swap, 2'000'000'000));
        DiskMap map(breakdown(seven));
        QCOMPARE(map.legendRows().size(), 6);
        QVERIFY(!map.showAllButton()->isHidden());
        QCOMPARE(map.showAllButton()->text(), QStringLiteral("Show all 7"));
        map.showAllButton()->click();
        QCOMPARE(map.legendRows().size(), 7);
        QCOMPARE(map.showAllButton()->text(), QStringLiteral("Show fewer"));
        // All the sizes but swap's are equal, so this row is last because Kind::other goes to the
        // end.
        QCOMPARE(map.legendRows().last()->accessibleName(), QStringLiteral("Everything else, 1 GB"));
    }

    // ---- Category detail ---------------------------------------------------

    void detailButton_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("protectedMeasured");
        QTest::addColumn<QString>("title");
        // The action is kept as an int so that -1 can stand for "no button", for which the enum
        // has no value. The title is not looked at in those rows.
        QTest::addColumn<int>("action");
        QTest::newRow("swap") << Kind::swap << true << QStringLiteral("Quit apps") << int(DiskCategoryAction::spryloNow);
        QTest::newRow("other without access")
            << Kind::other << false << QStringLiteral("Copy Command") << int(DiskCategoryAction::grantFullDiskAccess);
        // Access makes the difference for Kind::other alone: with it, both the button and the note
        // go away. Caches has neither, even without access.
        QTest::newRow("other with access") << Kind::other << true << QString() << -1;
        QTest::newRow("apps") << Kind::apps << true << QStringLiteral("Open Apps") << int(DiskCategoryAction::openApps);
        QTest::newRow("caches") << Kind::caches << false << QString() << -1;
    }
    void detailButton()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, protectedMeasured);
        QFETCH(QString, title);
        QFETCH(int, action);
        DiskCategoryDetail detail(category(kind, 5'000'000'000), protectedMeasured);
        QSignalSpy asked(&detail, &DiskCategoryDetail::actionRequested);
        // A note is expected in exactly one case, Kind::other without access to the protected
        // places.
        QCOMPARE(detail.note().isEmpty(), !(kind == Kind::other && !protectedMeasured));
        if (action < 0) {
            // Without an action the button is a null pointer, so the test has to return before the
            // lines below use it.
            QVERIFY(!detail.actionButton());
            return;
        }
        QCOMPARE(detail.actionButton()->text(), title);
        detail.actionButton()->click();
        QCOMPARE(asked.size(), 1);
        // The action arrives as the signal's first argument, wrapped in a QVariant by the spy.
        QCOMPARE(asked[0][0].value<DiskCategoryAction>(), DiskCategoryAction(action));
    }

    void detailRows()
    {
        const QUrl a = QUrl::fromLocalFile(QStringLiteral("/home/ada/Videos"));
        const QUrl b = QUrl::fromLocalFile(QStringLiteral("/home/ada/Music"));
        DiskCategoryDetail empty(category(Kind::yourFiles, 0, {}), true);
        QVERIFY(empty.rows().isEmpty());
        // A category of 0 bytes with items: every share is the item over 1.
        DiskCategoryDetail detail(category(Kind::yourFiles, 0, {{a, 30}, {b, 20}}), true);
        QCOMPARE(detail.rows().size(), 2);
        // The divisor is at least 1 so that an empty category doesn't divide by zero: 30 / 1 = 30.
        // A share can therefore be far above 1, and code that draws it has to cope with that.
        QCOMPARE(detail.rows()[0]->share(), 30.0);
        QCOMPARE(detail.rows()[0]->name(), QStringLiteral("Videos"));
        QVERIFY(!detail.rows()[0]->revealButton()->isShown()); // until the row is hovered
    }

    void identity()
    {
        AppOwnerIndex index;
        // The key is in lower case while the folder below is spelled org.gnome.Shotwell, so the
        // lookup has to ignore case.
        index.owners.insert(QStringLiteral("org.gnome.shotwell"),
                            AppOwnerIndex::Owner {QStringLiteral("Shotwell"), QStringLiteral("org.gnome.Shotwell"),
                                                  QStringLiteral("/usr/share/applications/org.gnome.Shotwell.desktop")});
        // The slash at the end matters: QUrl::fileName is empty for such a URL, yet the folder's
        // name has to be found.
        const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/ada/.var/app/org.gnome.Shotwell/"));
        const DiskItemIdentity asData = DiskItemIdentity::of(folder, Kind::appData, index);
        QCOMPARE(asData.name, QStringLiteral("Shotwell"));
        QVERIFY(asData.owner);
        // The same folder and index, but under Your files: the owner isn't looked up and the
        // folder keeps its plain name.
        const DiskItemIdentity asFiles = DiskItemIdentity::of(folder, Kind::yourFiles, index);
        QCOMPARE(asFiles.name, QStringLiteral("org.gnome.Shotwell"));
        QVERIFY(!asFiles.owner);
    }

    // ---- System data card --------------------------------------------------

    // Only what Linux has is listed: swap (or that there is none on this
    // disk), and the private temporary folder only where there is one. No
    // sleep image, no backup snapshots.
    void systemData_data()
    {
        QTest::addColumn<uint64_t>("swap");
        QTest::addColumn<bool>("privateTemporary");
        QTest::addColumn<bool>("note");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("no swap, no private temporary folder")
            << uint64_t(0) << false << false << QStringList {"Swap files=None on this disk"};
        // The text rounds to 1 GB, but the note goes by the exact bytes: one byte under
        // 1,000,000,000 shows none, and the next row, at the limit, does.
        QTest::newRow("swap just under a gigabyte") << uint64_t(999'999'999) << false << false << QStringList {"Swap files=1 GB"};
        QTest::newRow("a gigabyte of swap, a private temporary folder")
            << uint64_t(1'000'000'000) << true << true << QStringList {"Swap files=1 GB", "Your temporary folder=0 KB"};
    }
    void systemData()
    {
        QFETCH(uint64_t, swap);
        QFETCH(bool, privateTemporary);
        QFETCH(bool, note);
        QFETCH(QStringList, rows);
        QTemporaryDir temporary;
        // Rights for the owner alone are what make the folder count as private. It is empty, so
        // its row reads 0 KB.
        QFile::setPermissions(temporary.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray savedTmp = qgetenv("TMPDIR");
        // This has to come before the card is built, and the old value is put back right after.
        // The rows are read later, so the card must look at TMPDIR while it is constructed.
        qputenv("TMPDIR", privateTemporary ? QFile::encodeName(temporary.path()) : QByteArray("/tmp"));
        DiskBreakdown b = breakdown({category(Kind::apps, 5)});
        b.swapFileBytes = swap;
        // Both figures are set on purpose: the comparison of all rows below fails if either of
        // them ever produces one.
        b.sleepImageBytes = 4'000'000'000;
        b.localSnapshotCount = 2;
        SystemDataCard card(b);
        qputenv("TMPDIR", savedTmp);
        QStringList shown;
        for (const ExplainedRow* row : card.rows())
            shown << row->title() + QLatin1Char('=') + row->value();
        // QCOMPARE leaves the function when it fails, so the access to rows()[0] below is reached
        // just when the expected rows are there.
        QCOMPARE(shown, rows);
        if (!swap)
            QVERIFY(card.rows()[0]->detailLabel()->text().contains(QStringLiteral("free space is never used as swap")));
        QCOMPARE(card.swapNote() != nullptr, note);
        if (note) {
            QSignalSpy asked(&card, &SystemDataCard::spryloNowRequested);
            card.quitAppsButton()->click();
            card.quitAppsButton()->click();
            // Two clicks give two requests: the button stays usable after the first one.
            QCOMPARE(asked.size(), 2);
        }
    }

    void explainedRowUnfolds()
    {
        ExplainedRow row(QStringLiteral("Swap files"), QStringLiteral("2 GB"), QStringLiteral("Where memory goes."));
        row.resize(500, row.sizeHint().height());
        row.show();
        QVERIFY(row.heightForWidth(500) > 0);
        // The description says what the next click will do, so it has to change each time the row
        // folds or unfolds.
        QCOMPARE(row.accessibleDescription(), QStringLiteral("Shows what this is"));
        // Between the title and the value is still the row.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(250, row.height() / 2));
        QVERIFY(row.isExpanded());
        QCOMPARE(row.accessibleDescription(), QStringLiteral("Hides the explanation"));
        // A fixed 10 points from the top, since unfolding may change the row's height and half of
        // it could then lie in the explanation.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(250, 10));
        QVERIFY(!row.isExpanded());
    }

    // ---- Trend card --------------------------------------------------------

    void days_data()
    {
        QTest::addColumn<double>("daysBack");
        QTest::addColumn<int>("expected");
        // Days are rounded with halves going up: 2.5 gives 3 and 1.4 gives 1. The result is never
        // below 1, so a start in the future, −3, also reads as 1.
        QTest::newRow("2.5 days") << 2.5 << 3;
        QTest::newRow("1.5 days") << 1.5 << 2;
        QTest::newRow("1.4 days") << 1.4 << 1;
        QTest::newRow("in the future") << -3.0 << 1;
        QTest::newRow("a week") << 7.0 << 7;
    }
    void days()
    {
        QFETCH(double, daysBack);
        QFETCH(int, expected);
        // A fixed moment in UTC keeps the result independent of the machine's clock and of days
        // with 23 or 25 hours.
        const QDateTime now(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);
        QCOMPARE(DiskTrendCard::days(now.addMSecs(qint64(-daysBack * 86'400'000)), now), expected);
    }

    void forecast_data()
    {
        QTest::addColumn<std::optional<double>>("daysAhead");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no forecast") << std::optional<double>() << QString();
        QTest::newRow("already below") << std::optional(
            -2.0) << QStringLiteral("Free space is already below the 10 GB the system and your apps need to write their files.");
        // Less than a day ahead gets the same words as a date in the past, so the text never
        // speaks of "about 0 days".
        QTest::newRow("today") << std::optional(
            0.2) << QStringLiteral("Free space is already below the 10 GB the system and your apps need to write their files.");
        QTest::newRow("one day")
            << std::optional(1.0)
            << QStringLiteral(
                   "If it keeps shrinking at this rate, free space falls below the 10 GB the system needs in about 1 day.");
        QTest::newRow("three days")
            << std::optional(3.0)
            << QStringLiteral(
                   "If it keeps shrinking at this rate, free space falls below the 10 GB the system needs in about 3 days.");
    }
    void forecast()
    {
        QFETCH(std::optional<double>, daysAhead);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);
        DiskTrend trend;
        // Without a date the trend has no forecast, and the text is then an empty optional, which
        // value_or turns into the empty string of the first row.
        if (daysAhead)
            trend.belowRecommendedOn = now.addMSecs(qint64(*daysAhead * 86'400'000));
        QCOMPARE(DiskTrendCard::forecastText(trend, 10'000'000'000, now).value_or(QString()), expected);
    }

    void trendCard()
    {
        test::FakeClock clock;
        DiskTrend shrinking;
        shrinking.since = clock.now().addDays(-3);
        shrinking.freeChange = -2'500'000'000;
        // The second item has neither url nor kind and is marked as a lower bound, which gives "at
        // least +700 MB" below.
        shrinking.growth = {growth(QStringLiteral("Downloads"), 1'200'000'000,
                                   QUrl::fromLocalFile(QStringLiteral("/home/ada/Downloads")), Kind::yourFiles),
                            growth(QStringLiteral("App data"), 700'000'000, {}, {}, true)};
        shrinking.freeSeries = {{shrinking.since, 50'000'000'000}, {clock.now(), 47'500'000'000}};
        DiskTrendCard card(shrinking, 10'000'000'000, clock);
        QCOMPARE(card.title(), QStringLiteral("What’s taking your space"));
        // The sign is U+2212, the true minus, not the hyphen on the keyboard. A comparison with
        // "-" would fail.
        QCOMPARE(card.changeText(), QStringLiteral("\u22122.5 GB"));
        QCOMPARE(card.sentence(), QStringLiteral("less free space than 3 days ago, mostly here:"));
        QVERIFY(card.sparkline());
        QCOMPARE(card.growthRows().size(), 2);
        QCOMPARE(DiskGrowthRow::grownText(card.growthRows()[1]->growth()), QStringLiteral("at least +700 MB"));
        // The trend has no date for falling below the recommended space, so the card makes no
        // forecast, however much the disk has shrunk.
        QVERIFY(card.forecast().isEmpty());

        DiskTrend steady;
        steady.since = clock.now().addDays(-7);
        // One measurement is not enough for a line, so this card has no sparkline. No growth is
        // set either, and the sentence ends without "mostly here:".
        steady.freeSeries = {{steady.since, 5}};
        DiskTrendCard calm(steady, 10'000'000'000, clock);
        QCOMPARE(calm.title(), QStringLiteral("Free space this week"));
        // A change of 0 counts as a gain: it gets a plus sign and "more". Further down a single
        // byte less is enough for "less".
        QCOMPARE(calm.changeText(), QStringLiteral("+0 KB"));
        QCOMPARE(calm.sentence(), QStringLiteral("more free space than 7 days ago"));
        QVERIFY(!calm.sparkline());
        steady.freeChange = -1;
        QCOMPARE(DiskTrendCard(steady, 1, clock).sentence(), QStringLiteral("less free space than 7 days ago"));
    }

    void growthRowReveal()
    {
        // A URL without a kind: the plain name, and the button on hover.
        DiskGrowthRow located(growth(QStringLiteral("Games"), 9, QUrl::fromLocalFile(QStringLiteral("/home/ada/Games"))));
        QVERIFY(texts(&located).contains(QStringLiteral("Games")));
        QVERIFY(!located.revealButton()->isShown());
        // The event is made by hand and delivered at once by sendEvent, so the test needs no real
        // pointer and can check the button on the next line.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&located, &enter);
        QVERIFY(located.revealButton()->isShown());
        QCOMPARE(located.revealButton()->accessibleName(), QStringLiteral("Show Games in your file manager"));
        // No place on disk: never a button, not even on hover.
        DiskGrowthRow nowhere(growth(QStringLiteral("Other"), 9));
        // Without a url the button is disabled and has no accessible name, so a screen reader
        // isn't offered something that can't be opened.
        QVERIFY(!nowhere.revealButton()->isEnabled());
        QVERIFY(nowhere.revealButton()->accessibleName().isEmpty());
    }

    void sparkline()
    {
        const QSizeF size(180, 50);
        const QList<QPointF> two = FreeSpaceSparkline::positions({10, 30}, size);
        // A tenth of the height, 5 of 50 points, stays free at the top and at the bottom. The
        // smallest value lies at 45 and the largest at 5, because y grows downwards.
        QCOMPARE(two.first(), QPointF(0, 45));
        QCOMPARE(two.last(), QPointF(180, 5));
        for (const QPointF& point : FreeSpaceSparkline::positions({7, 7, 7}, size))
            QCOMPARE(point.y(), 45.0); // a flat series lies a tenth above the bottom
        // A single value has neither a range of values nor a distance between points to divide by.
        // It lands at the left edge, on the same height as a flat series.
        QCOMPARE(FreeSpaceSparkline::positions({7}, size), (QList<QPointF> {QPointF(0, 45)}));
    }
};

QTEST_MAIN(TestDiskCards)
#include "tst_DiskCards.moc"
