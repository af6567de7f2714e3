// The folder treemap: what each tile says and does, which lines fit a tile,
// the kind legend, and clicks on the drawn map.
#include "UI/Storage/FolderTreemap.h"

#include "UI/Storage/FolderKindLegend.h"
#include "UI/Storage/FolderKindStyle.h"

#include "UI/DesignSystem/Fonts.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QtTest>

using namespace sprylo;
using Item = FolderExplorer::Item;
using Info = FolderMapTile::Info;

namespace {

Item item(const QString& name, std::optional<uint64_t> bytes, bool isFolder = true)
{
    return Item {QUrl::fromLocalFile(QStringLiteral("/home/ada/") + name), name, isFolder, bytes, false};
}

// Options for a map of the home folder. The clearable map goes from an entry's path to the bytes
// that can be cleared there; with the default empty map no tile gets that line.
FolderTreemap::Options homeOptions(QMap<QString, uint64_t> clearable = {})
{
    FolderTreemap::Options options;
    options.isHomeFolder = true;
    options.scope = QStringLiteral("your home folder");
    options.openHint = QStringLiteral("Opens it in the explorer");
    options.clearable = std::move(clearable);
    options.restOpens = true;
    return options;
}

// Options for a map of some other folder. Fields not set here keep their defaults, so these tests
// also rely on the default of isHomeFolder being false.
FolderTreemap::Options folderOptions()
{
    FolderTreemap::Options options;
    options.scope = QStringLiteral("this folder");
    options.openHint = QStringLiteral("Opens this folder");
    return options;
}

// The rectangle can stay empty because these tests look only at the tile's texts and action. The
// full list is passed along because the percentage is a share of its sum.
Info infoFor(const Item& it, const QList<Item>& all, const FolderTreemap::Options& options)
{
    return FolderTreemap::info(FolderMapLayout::Tile {it, QRectF()}, all, options);
}

} // namespace

class TestFolderTreemap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shareText_data()
    {
        QTest::addColumn<uint64_t>("bytes");
        QTest::addColumn<uint64_t>("total");
        QTest::addColumn<QString>("expected");
        // A total of zero must give a text too, not a division by zero.
        QTest::newRow("nothing in all") << uint64_t(0) << uint64_t(0) << QStringLiteral("less than 1 percent");
        // The share is rounded to whole percent, and a result of zero is put into words: 0.4
        // rounds to 0 and reads "less than 1 percent", while 0.5 in the next row rounds up to 1.
        QTest::newRow("0.4 percent") << uint64_t(4) << uint64_t(1000) << QStringLiteral("less than 1 percent");
        QTest::newRow("0.5 percent") << uint64_t(5) << uint64_t(1000) << QStringLiteral("1 percent");
        // Halves go up. Rounding halves to the even number would give 12 here.
        QTest::newRow("12.5 percent rounds up") << uint64_t(125) << uint64_t(1000) << QStringLiteral("13 percent");
        QTest::newRow("all") << uint64_t(7) << uint64_t(7) << QStringLiteral("100 percent");
    }
    void shareText()
    {
        QFETCH(uint64_t, bytes);
        QFETCH(uint64_t, total);
        QFETCH(QString, expected);
        QCOMPARE(FolderTreemap::shareText(bytes, total), expected);
    }

    // The home folder's known entries get a readable title, with the real path kept beside it. The
    // share is 3 GB of the 4 GB listed, which is 75 percent.
    void homeFolderTile()
    {
        const Item caches = item(QStringLiteral(".cache"), 3'000'000'000);
        const QList<Item> all {caches, item(QStringLiteral("notes.txt"), 1'000'000'000, false)};
        const Info info = infoFor(caches, all, homeOptions());
        QCOMPARE(info.title, QStringLiteral("Application caches"));
        // Compared as an optional, so a missing name does not pass for an empty one.
        QCOMPARE(info.realName, std::optional<QString>(QStringLiteral("~/.cache")));
        QVERIFY(!info.isNeutral);
        QCOMPARE(info.action, FolderMapTile::Action::openFolder);
        QCOMPARE(info.url, caches.url());
        QCOMPARE(info.accessibilityLabel, QStringLiteral("Application caches, 3 GB, 75 percent of your home folder"));
        QCOMPARE(info.accessibilityHint, QStringLiteral("Opens it in the explorer"));
        QCOMPARE(info.help, QStringLiteral("Application caches (~/.cache): 3 GB. Click to look inside."));
    }

    // A file has nothing to open, so both the spoken hint and the "Click to look inside" part of
    // the help are gone.
    void fileTileDoesNothing()
    {
        const Item file = item(QStringLiteral("notes.txt"), 1'000'000'000, false);
        const Info info = infoFor(file, {file}, homeOptions());
        QCOMPARE(info.action, FolderMapTile::Action::none);
        QVERIFY(info.accessibilityHint.isEmpty());
        QCOMPARE(info.help, QStringLiteral("notes.txt: 1 GB"));
        QCOMPARE(FolderMapTile::fillOpacity(info, true), FolderMapTile::fillOpacity(info, false)); // no hover highlight
    }

    // The same kind of entry that has a colour and a label in the home folder is plain elsewhere:
    // the title is the bare name and there is no second name. Being the only item, it makes up 100
    // percent.
    void outsideHomeEveryTileIsNeutral()
    {
        const Item docs = item(QStringLiteral("Documents"), 10'000'000);
        const Info info = infoFor(docs, {docs}, folderOptions());
        QVERIFY(info.isNeutral);
        QCOMPARE(info.title, QStringLiteral("Documents"));
        QCOMPARE(info.realName, std::nullopt);
        QCOMPARE(info.accessibilityLabel, QStringLiteral("Documents, 10 MB, 100 percent of this folder"));
    }

    // The limit is inclusive: 500,000,000 bytes show the line and one byte less does not.
    void clearableLine_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<uint64_t>("bytes");
        QTest::addColumn<bool>("shown");
        const QString path = QStringLiteral("/home/ada/.cache");
        QTest::newRow("just under") << path << uint64_t(499'999'999) << false;
        QTest::newRow("at the limit") << path << uint64_t(500'000'000) << true;
        // The amount is well above the limit, so only the key can keep the line away. Keys are
        // looked up as written, and "/./" does not equal the entry's path, so whoever fills the
        // map must use the plain standardised path.
        QTest::newRow("only by the standardised path") << QStringLiteral("/home/ada/./.cache") << uint64_t(900'000'000) << false;
    }
    void clearableLine()
    {
        QFETCH(QString, key);
        QFETCH(uint64_t, bytes);
        QFETCH(bool, shown);
        // The entry's URL as listed carries a trailing slash; the key does not.
        Item caches = item(QStringLiteral(".cache"), 2'000'000'000);
        // Replaces only the URL. The lookup has to bring this path into the key's form, without
        // the slash, or the "at the limit" row would find nothing.
        caches = Item(QUrl::fromLocalFile(QStringLiteral("/home/ada/.cache/")), caches.name, caches.isFolder, caches.bytes, false);
        const Info info = infoFor(caches, {caches}, homeOptions({{key, bytes}}));
        QCOMPARE(info.clearable.has_value(), shown);
        if (shown) {
            // The expected texts name 500 MB, so a further row that shows the line needs that
            // amount too, or a text column of its own.
            QCOMPARE(*info.clearable, QStringLiteral("500 MB can be cleared"));
            QVERIFY(info.accessibilityLabel.endsWith(QStringLiteral(", 500 MB can be cleared")));
            QVERIFY(info.help.endsWith(QStringLiteral(" 500 MB can be cleared without downloading anything, in Clean up.")));
        }
    }

    // The same tile with and without a way to open the rest; only the last sentence of the help
    // and the action change.
    void restTile_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("help");
        QTest::newRow("opens the list") << true << QStringLiteral("2 more items: 300 MB. Click to see them all.");
        QTest::newRow("inert") << false << QStringLiteral("2 more items: 300 MB. They’re all in the list.");
    }
    void restTile()
    {
        QFETCH(bool, opens);
        QFETCH(QString, help);
        FolderTreemap::Options options = homeOptions();
        options.restOpens = opens;
        // The sum is 1000 MB, and the rest built by hand below stands for b and c: two items, 300
        // MB, 30 percent. Its count and bytes must be kept in step with this list.
        const QList<Item> all {item(QStringLiteral("a"), 700'000'000), item(QStringLiteral("b"), 200'000'000),
                               item(QStringLiteral("c"), 100'000'000)};
        const Info info = FolderTreemap::info(FolderMapLayout::Tile {FolderMapLayout::Rest {2, 300'000'000}, QRectF()}, all,
                                              options);
        QCOMPARE(info.title, QStringLiteral("+2 more"));
        QVERIFY(info.isNeutral);
        QCOMPARE(info.help, help);
        QCOMPARE(info.action, opens ? FolderMapTile::Action::openRest : FolderMapTile::Action::none);
        QCOMPARE(info.accessibilityLabel, QStringLiteral("2 more items, 300 MB, 30 percent of your home folder"));
    }

    // The expected values are, in order, the number of title lines and whether the size, the
    // clearable line and the real name are drawn. The rows sit at or just below each limit, so
    // moving a limit in the code breaks a row here.
    void lines_data()
    {
        QTest::addColumn<QSizeF>("drawn");
        QTest::addColumn<bool>("clearable");
        QTest::addColumn<FolderMapTile::Lines>("expected");
        using L = FolderMapTile::Lines;
        // Below 40 in width or 24 in height nothing is drawn, even when the other side has plenty
        // of room.
        QTest::newRow("too narrow") << QSizeF(39.9, 200) << true << L {};
        QTest::newRow("too low") << QSizeF(200, 23.9) << true << L {};
        QTest::newRow("title only") << QSizeF(40, 24) << false << L {1, false, false, false};
        QTest::newRow("size from 36") << QSizeF(40, 36) << false << L {1, true, false, false};
        QTest::newRow("two title lines from 54") << QSizeF(40, 54) << false << L {2, true, false, false};
        // Wide enough for the clearable line but lower than 68, so neither it nor the real name
        // appears.
        QTest::newRow("120 by 60") << QSizeF(120, 60) << true << L {2, true, false, false};
        QTest::newRow("clearable from 68 and 110") << QSizeF(110, 68) << true << L {2, true, true, false};
        // A hair under 110 the clearable line is dropped. The real name still shows, because a
        // height of 100 is past the 84 it needs.
        QTest::newRow("clearable needs the width") << QSizeF(109.9, 100) << true << L {2, true, false, true};
        QTest::newRow("real name from 70 without clearable") << QSizeF(60, 70) << false << L {2, true, false, true};
        // At a width of 60 the clearable line itself is not drawn, yet having one still raises the
        // real name's limit from 70 to 84. The limit depends on the text being present, not on its
        // being visible.
        QTest::newRow("real name waits for 84 with clearable") << QSizeF(60, 83.9) << true << L {2, true, false, false};
        QTest::newRow("everything") << QSizeF(110, 84) << true << L {2, true, true, true};
    }
    void lines()
    {
        QFETCH(QSizeF, drawn);
        QFETCH(bool, clearable);
        QFETCH(FolderMapTile::Lines, expected);
        // Only the texts that decide which lines exist are filled in; the other fields keep their
        // defaults.
        Info info;
        info.title = QStringLiteral("Caches");
        info.realName = QStringLiteral("~/.cache");
        if (clearable)
            info.clearable = QStringLiteral("1 GB can be cleared");
        QCOMPARE(FolderMapTile::lines(info, drawn), expected);
    }

    // Tile labels break between words only; what does not fit ends in "…".
    // Widths are given as the text that just fits, so the table holds for any font.
    void labelLines_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fits");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("fits one line") << QStringLiteral("Documents") << QStringLiteral("Documents") << 2
                                       << QStringList {QStringLiteral("Documents")};
        QTest::newRow("one word a line") << QStringLiteral("Application Support") << QStringLiteral("Application") << 2
                                         << QStringList {QStringLiteral("Application"), QStringLiteral("Support")};
        // Words are added to a line while they fit: "My Old" is exactly the width allowed, so
        // "Photos" starts the next one.
        QTest::newRow("words share a line") << QStringLiteral("My Old Photos") << QStringLiteral("My Old") << 2
                                            << QStringList {QStringLiteral("My Old"), QStringLiteral("Photos")};
        // Leading, trailing and repeated spaces count for nothing. Kept in the text, they would
        // push it over the one line it has.
        QTest::newRow("spaces collapse") << QStringLiteral("  Music   Library ") << QStringLiteral("Music Library") << 1
                                         << QStringList {QStringLiteral("Music Library")};
        // An empty title gives no lines at all, not a single empty one.
        QTest::newRow("empty") << QString() << QStringLiteral("Music") << 2 << QStringList();
    }
    void labelLines()
    {
        QFETCH(QString, title);
        QFETCH(QString, fits);
        QFETCH(int, maxLines);
        QFETCH(QStringList, expected);
        const QFont font = Fonts::system(11, QFont::DemiBold);
        // The half point is slack, so that rounding in the measurement cannot make the text given
        // as fitting too wide. The test must measure with the same font that it passes on.
        const double width = QFontMetricsF(font).horizontalAdvance(fits) + 0.5;
        QCOMPARE(FolderMapTile::labelLines(title, font, width, maxLines), expected);
    }

    // Too narrow for a word, or too many words for the lines: the label is
    // cut with "…" and never goes on with the tail of a broken word.
    void labelLinesCutShort_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fits");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("lineCount");
        // Two lines are allowed but only one is used: the word is cut on the first, and its tail
        // must not continue on the second.
        QTest::newRow("word wider than the tile") << QStringLiteral("Documents") << QStringLiteral("Docum") << 2 << 1;
        // "Applications" does not fit beside "My", so it moves to the second line, where it is
        // still too wide and is cut.
        QTest::newRow("long word after a short one") << QStringLiteral("My Applications") << QStringLiteral("My Appl") << 2 << 2;
        // "Library" and "Application" cannot share a line of this width, so the words run out of
        // lines and the second line ends in the ellipsis.
        QTest::newRow("more words than lines")
            << QStringLiteral("Library Application Support Files") << QStringLiteral("Application") << 2 << 2;
        QTest::newRow("one line only") << QStringLiteral("Application Support") << QStringLiteral("Application") << 1 << 1;
    }
    void labelLinesCutShort()
    {
        QFETCH(QString, title);
        QFETCH(QString, fits);
        QFETCH(int, maxLines);
        QFETCH(int, lineCount);
        const QFont font = Fonts::system(11, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(fits) + 0.5;
        const QStringList lines = FolderMapTile::labelLines(title, font, width, maxLines);
        // This has to come before the check of the last line: on a mismatch it leaves the test, so
        // last() is not called on an empty list.
        QCOMPARE(lines.size(), lineCount);
        QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.join(QLatin1Char('|'))));
        const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The last line is left out because it is the one that is cut. Every line above it must
        // consist of whole words from the title. With a single line this loop does not run.
        for (const QString& line : lines.first(lines.size() - 1)) {
            for (const QString& word : line.split(QLatin1Char(' ')))
                QVERIFY2(words.contains(word), qPrintable(word + QStringLiteral(" is not a whole word")));
        }
        // The ellipsis counts towards the width, so room for it must be taken from the text.
        for (const QString& line : lines)
            QVERIFY(metrics.horizontalAdvance(line) <= width);
    }

    void legend_data()
    {
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<QStringList>("expected");
        // Five entries fall into three kinds: .mozilla and .config share one, Documents and
        // Pictures another. The order is the legend's own; by size Caches would lead, since .cache
        // is the largest with 9.
        QTest::newRow("fixed order, each once")
            << QList<Item> {item(QStringLiteral(".mozilla"), 5), item(QStringLiteral(".cache"), 9),
                            item(QStringLiteral("Documents"), 3), item(QStringLiteral(".config"), 2),
                            item(QStringLiteral("Pictures"), 1)}
            << QStringList {QStringLiteral("Your files"), QStringLiteral("Caches"), QStringLiteral("App data")};
        // Each entry drops out for a different reason: .cache has no size, Documents has a size of
        // zero, and notes.txt has bytes but no kind. The legend is then empty.
        QTest::newRow("unmeasured and empty and kindless left out")
            << QList<Item> {item(QStringLiteral(".cache"), std::nullopt), item(QStringLiteral("Documents"), 0),
                            item(QStringLiteral("notes.txt"), 9, false)}
            << QStringList {};
    }
    // Compares the names shown to the user, so this covers the order of the kinds and the wording
    // of each one.
    void legend()
    {
        QFETCH(QList<Item>, items);
        QFETCH(QStringList, expected);
        QStringList names;
        for (HomeFolderLabels::Kind kind : FolderKindLegend::kinds(items))
            names << FolderKindStyle::name(kind);
        QCOMPARE(names, expected);
    }

    // Tiles stand 3 points inside their planned rectangles; a folder's tile
    // opens it, a file's does nothing; the pointer highlights only tiles
    // that open, and keeps its tile across a change of sizes.
    void drawnMap()
    {
        FolderTreemap map(folderOptions());
        const QList<Item> items {item(QStringLiteral("src"), 600), item(QStringLiteral("big.iso"), 400, false)};
        // Sized before the items are set, and to the same 400 by 200 that the plan below is
        // computed for; the rectangles can only be compared if the two agree.
        map.resize(400, 200);
        map.setItems(items);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        const auto plan = FolderMapLayout::tiles(items, QSizeF(400, 200));
        const QList<FolderTreemap::Tile>& tiles = map.tiles();
        QCOMPARE(tiles.size(), 2);
        // The gap is taken off the right and bottom, so the top left corner stays where it was
        // planned. Rounding to whole pixels comes last.
        QCOMPARE(tiles[0].rect, QRectF(plan[0].rect.topLeft(), plan[0].rect.size() - QSizeF(3, 3)).toRect());
        // QRect's bottomRight() is the last pixel inside the rectangle, so two further on lies
        // within the gap of 3, where no tile is hit and the answer is -1.
        QCOMPARE(map.tileAt(tiles[0].rect.bottomRight() + QPoint(2, 2)), -1); // the gap between tiles

        QSignalSpy opened(&map, &FolderTreemap::openRequested);
        // Tiles are in order of size, so the folder with 600 is tile 0 and the file with 400 is
        // tile 1.
        const QPoint file = map.tiles()[1].rect.center();
        const QPoint folder = map.tiles()[0].rect.center();
        QTest::mouseMove(&map, file);
        QCOMPARE(map.hoveredTile(), 1);
        QCOMPARE(map.cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(&map, Qt::LeftButton, {}, file);
        // The file was hovered and clicked like a folder, yet nothing may be emitted.
        QCOMPARE(opened.size(), 0);
        QTest::mouseMove(&map, folder);
        QCOMPARE(map.cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(&map, Qt::LeftButton, {}, folder);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0][0].toUrl(), items[0].url());

        // The sizes go from 600 and 400 to 900 and 100, so the tiles get new rectangles while
        // their ids, the paths, stay the same. The hovered tile must still be the one for src,
        // without the mouse moving again.
        map.setItems({item(QStringLiteral("src"), 900), item(QStringLiteral("big.iso"), 100, false)});
        QCOMPARE(map.tiles()[map.hoveredTile()].id, items[0].url().path());
        map.setItems({});
        QVERIFY(map.tiles().isEmpty());
        // With no tiles left the hover must be cleared, or it would be an index into an empty
        // list.
        QCOMPARE(map.hoveredTile(), -1);
    }

    // The keyboard walks the tiles that open, by where they stand, and
    // opens one with Return or Space; a map with nothing to open takes no focus.
    void keyboard()
    {
        FolderTreemap map(homeOptions());
        QList<Item> items;
        for (const auto& [name, bytes] : {std::pair {QStringLiteral("Videos"), 900}, std::pair {QStringLiteral("Music"), 500},
                                          std::pair {QStringLiteral("Pictures"), 400}})
            items << item(name, bytes);
        // The file has a tile on the map but opens nothing, so the arrow keys must pass over it.
        items << item(QStringLiteral("disk.img"), 300, false);
        map.resize(600, 260);
        map.setItems(items);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        map.setFocus(Qt::TabFocusReason);
        // Focus that arrives by Tab starts at the first tile, the largest one here.
        QCOMPARE(map.focusedTile(), 0);
        QSignalSpy opened(&map, &FolderTreemap::openRequested);
        QStringList visited {map.tiles()[0].info.title};
        // The exact route depends on where the layout puts the tiles, so only two things are
        // asked: each stop is a tile that opens, and the keys do move the focus about.
        for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
            QTest::keyClick(&map, key);
            QVERIFY(map.tiles()[map.focusedTile()].info.action != FolderMapTile::Action::none);
            visited << map.tiles()[map.focusedTile()].info.title;
        }
        // removeDuplicates() returns how many entries it took out and shortens the list, so it has
        // to run before size() is read; the && guarantees that order. The start and five key
        // presses give six entries. Only three tiles open, so three distinct titles mean that all
        // of them were visited.
        QVERIFY2(visited.removeDuplicates() < 5 && visited.size() >= 3, qPrintable(visited.join(QLatin1Char(','))));
        QTest::keyClick(&map, Qt::Key_Return);
        QTest::keyClick(&map, Qt::Key_Space);
        QCOMPARE(opened.size(), 2);
        // Opening does not move the focus, so the tile focused now is still the one that Return
        // opened.
        QCOMPARE(opened[0][0].toUrl(), map.tiles()[map.focusedTile()].info.url);

        // The only tile left is a file, so the map must drop out of the Tab order instead of
        // taking focus with nothing to act on.
        map.setItems({item(QStringLiteral("disk.img"), 300, false)});
        QCOMPARE(map.focusPolicy(), Qt::NoFocus);
    }

    // A screen reader sees each tile as a button with its description that
    // a press opens; the explorer's map, which its list repeats, shows none.
    void accessibility()
    {
        // Switches accessibility on for the test itself, so that it does not depend on a screen
        // reader running on the machine.
        QAccessible::setActive(true);
        FolderTreemap map(folderOptions());
        map.resize(300, 200);
        map.setItems({item(QStringLiteral("src"), 600), item(QStringLiteral("big.iso"), 400, false)});
        map.show();
        // Qt owns the interface and its children, so they must not be deleted here.
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&map);
        QCOMPARE(shown->childCount(), 2);
        QAccessibleInterface* folder = shown->child(0);
        QCOMPARE(folder->role(), QAccessible::Button);
        QCOMPARE(folder->text(QAccessible::Name), map.tiles()[0].info.accessibilityLabel);
        QCOMPARE(folder->text(QAccessible::Description), QStringLiteral("Opens this folder"));
        // The file's tile can still be read out but is not offered as a button, matching its lack
        // of an action.
        QCOMPARE(shown->child(1)->role(), QAccessible::StaticText);
        QSignalSpy opened(&map, &FolderTreemap::openRequested);
        // Goes through the accessible action and not the mouse, and must end in the same signal as
        // a click.
        folder->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.size(), 1);

        FolderTreemap::Options options = folderOptions();
        options.hiddenFromAccessibility = true;
        FolderTreemap hidden(options);
        // This map is never shown: giving it a size and items is enough for its tiles to exist.
        hidden.resize(300, 200);
        hidden.setItems({item(QStringLiteral("src"), 600)});
        QCOMPARE(QAccessible::queryAccessibleInterface(&hidden)->childCount(), 0);
        // Hiding removes only the accessible children. The tiles and their help texts stay, so the
        // map still works for someone using the pointer.
        QVERIFY(!hidden.tiles().first().info.help.isEmpty());
    }
};

QTEST_MAIN(TestFolderTreemap)
#include "tst_FolderTreemap.moc"
