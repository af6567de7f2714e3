// The folder map's tile planner as a pure function: which entries get a tile,
// when the rest share one, and the readability limits at their boundaries.
#include "UI/Storage/FolderMapLayout.h"

#include <QtTest>

using namespace sprylo;
using Item = FolderExplorer::Item;

namespace {

// The paths need not exist, since building a file URL does not touch the disk. No item made here
// is withheld.
Item item(const QString& name, std::optional<uint64_t> bytes, bool isFolder = true)
{
    return Item {QUrl::fromLocalFile(QStringLiteral("/home/ada/") + name), name, isFolder, bytes, false};
}

// Sizes fall by 1000 per item, so the list is already largest first. The largest size must be at
// least (count - 1) * 1000, or the unsigned subtraction wraps round. Names are padded to two
// digits so that they also sort in number order up to f99.
QList<Item> sized(int count, uint64_t largest)
{
    QList<Item> items;
    for (int i = 0; i < count; ++i)
        items << item(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')), largest - uint64_t(i) * 1000);
    return items;
}

// "name" for an item tile, "+count/bytes" for the rest tile.
QStringList describe(const QList<FolderMapLayout::Tile>& tiles)
{
    QStringList out;
    for (const FolderMapLayout::Tile& tile : tiles) {
        // get_if gives null when the tile holds an item, which selects the other branch.
        if (const auto* rest = std::get_if<FolderMapLayout::Rest>(&tile.content))
            out << QStringLiteral("+%1/%2").arg(rest->count).arg(rest->bytes);
        else
            out << std::get<Item>(tile.content).name;
    }
    return out;
}

} // namespace

class TestFolderMapLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plans_data()
    {
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QStringList>("expected");
        const QSizeF large(1200, 800);
        const QList<Item> three {item(QStringLiteral("a"), 100), item(QStringLiteral("b"), 100), item(QStringLiteral("c"), 100)};

        QTest::newRow("no items") << QList<Item>() << large << QStringList();
        QTest::newRow("only unmeasured and empty")
            << QList<Item> {item(QStringLiteral("a"), std::nullopt), item(QStringLiteral("b"), 0)} << large << QStringList();
        QTest::newRow("no width") << three << QSizeF(0, 800) << QStringList();
        QTest::newRow("negative height") << three << QSizeF(1200, -1) << QStringList();
        QTest::newRow("unmeasured left out") << QList<Item> {item(QStringLiteral("a"), std::nullopt), item(QStringLiteral("b"), 7)}
                                             << large << QStringList {QStringLiteral("b")};

        QStringList thirteen;
        for (int i = 0; i < 13; ++i)
            thirteen << QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
        QTest::newRow("13 items, 13 tiles") << sized(13, 1'000'000) << large << thirteen;
        QStringList fourteen = thirteen.mid(0, 12);
        // The rest holds f12 with 988,000 bytes and f13 with 987,000, so the text is "+2/1975000".
        fourteen << QStringLiteral("+2/%1").arg((1'000'000 - 12'000) + (1'000'000 - 13'000));
        // One item more than fits folds two away, not one: twelve named tiles and the rest make
        // thirteen tiles again.
        QTest::newRow("14 items, 12 tiles and the rest") << sized(14, 1'000'000) << large << fourteen;

        // Three equal tiles side by side are each 59 × 37: drawn 56 × 34, just readable.
        QTest::newRow("tiles just readable")
            << three << QSizeF(177, 37) << QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        // A third of 176.9 is just under 59, so three tiles no longer fit. Only a keeps its name,
        // and b and c are summed as 100 + 100 = 200.
        QTest::newRow("a little too narrow")
            << three << QSizeF(176.9, 37) << QStringList {QStringLiteral("a"), QStringLiteral("+2/200")};
        QTest::newRow("a little too low") << three << QSizeF(177, 36.9)
                                          << QStringList {QStringLiteral("a"), QStringLiteral("+2/200")};

        QTest::newRow("too small: one item")
            << QList<Item> {item(QStringLiteral("a"), 5)} << QSizeF(10, 10) << QStringList {QStringLiteral("a")};
        // Folding b away would still leave two tiles, a and a rest of one, so both items keep
        // their names however small the area is.
        QTest::newRow("too small: two items stay items")
            << QList<Item> {item(QStringLiteral("a"), 5), item(QStringLiteral("b"), 4)} << QSizeF(10, 10)
            << QStringList {QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("too small: one and the rest")
            << three << QSizeF(10, 10) << QStringList {QStringLiteral("a"), QStringLiteral("+2/200")};

        // Size comes first, so zeta with 10 leads. Of the two with 9, Mango precedes apple because
        // "M" (U+004D) is a lower code point than "a" (U+0061); an order that ignores case would
        // swap them.
        QTest::newRow("equal sizes by code point")
            << QList<Item> {item(QStringLiteral("apple"), 9), item(QStringLiteral("Mango"), 9), item(QStringLiteral("zeta"), 10)}
            << large << QStringList {QStringLiteral("zeta"), QStringLiteral("Mango"), QStringLiteral("apple")};
    }
    void plans()
    {
        QFETCH(QList<Item>, items);
        QFETCH(QSizeF, size);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(FolderMapLayout::tiles(items, size)), expected);
    }

    // The rest tile is laid out after the named tiles even when it outweighs them.
    void restLaidOutLast()
    {
        // The area is too small for three tiles, so b and c become a rest of 60, more than the 50
        // of "big". Ordered by size the rest would start at the left edge; the checks want "big"
        // at x = 0 and the rest to its right.
        const QList<Item> items {item(QStringLiteral("big"), 50), item(QStringLiteral("b"), 30), item(QStringLiteral("c"), 30)};
        const auto tiles = FolderMapLayout::tiles(items, QSizeF(40, 20));
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(describe(tiles), (QStringList {QStringLiteral("big"), QStringLiteral("+2/60")}));
        QCOMPARE(tiles[0].rect.x(), 0.0);
        QVERIFY(tiles[1].rect.x() > 0);
    }

    // A tiny file beside a very large folder still gets a share of the area.
    void tinyEntryGetsAFloor()
    {
        const QList<Item> items {item(QStringLiteral("folder"), 1'000'000'000), item(QStringLiteral("note.txt"), 1, false)};
        const QSizeF size(1000, 600);
        const auto tiles = FolderMapLayout::tiles(items, size);
        QCOMPARE(tiles.size(), 2);
        // The floor is an area turned into bytes: its share of the 600,000 square points times the
        // total, about 9.1 million here. The one-byte file is weighed as if it had that size.
        const double floor = 5457.5 / (size.width() * size.height()) * 1'000'000'001.0;
        // Raising the small weight also raises the sum that the weights are divided by, so the
        // tile ends up slightly below the floor area, at about 5408 square points. By its real
        // size it would get less than a thousandth of one.
        const double expected = size.width() * size.height() * floor / (1'000'000'000.0 + floor);
        const QRectF small = tiles[1].rect;
        // The tolerance is relative to the expected area, as the layout works in floating point.
        QVERIFY2(std::abs(small.width() * small.height() - expected) < 1e-6 * expected,
                 qPrintable(QStringLiteral("%1 × %2").arg(small.width()).arg(small.height())));
    }

    // In a large folder of equal sizes the named tiles are the first names in
    // code-point order after normalisation, whatever order the listing gave:
    // upper case before lower case, and a decomposed "É" where its composed form sorts.
    void manyEqualEntriesNameTheFirstNames()
    {
        // Listed backwards, n029 to n000, so a planner that kept the listing's order among equals
        // would name the wrong ones.
        QList<Item> items;
        for (int i = 29; i >= 0; --i)
            items << item(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), 500);
        // In raw form the decomposed name begins with a plain "E" and would sort ahead of "Zed".
        // Once composed it begins with U+00C9, beyond every ASCII letter, so both accented names
        // fall behind the n names and into the rest.
        items << item(QStringLiteral("m-lower"), 500) << item(QStringLiteral("Zed"), 500)
              << item(QStringLiteral("E\u0301cole"), 500) << item(QStringLiteral("\u00C9t\u00E9"), 500);
        const QStringList names = describe(FolderMapLayout::tiles(items, QSizeF(4000, 4000)));
        QCOMPARE(names.size(), FolderMapLayout::namedLimit + 1);
        QCOMPARE(names.first(4),
                 (QStringList {QStringLiteral("Zed"), QStringLiteral("m-lower"), QStringLiteral("n000"), QStringLiteral("n001")}));
        // Zed, m-lower and n000 to n009 fill the named tiles.
        QCOMPARE(names.at(FolderMapLayout::namedLimit - 1), QStringLiteral("n009"));
        // Of 34 entries 12 are named. The other 22, n010 to n029 and the two accented names, add
        // up to 22 * 500 = 11,000.
        QCOMPARE(names.last(), QStringLiteral("+22/11000"));
    }

    // An item's tile is identified by its path and the rest tile by a fixed word. An absolute path
    // starts with a slash, so the two cannot clash. Fourteen items are the fewest that produce a
    // rest tile at this size.
    void ids()
    {
        const auto tiles = FolderMapLayout::tiles(sized(14, 1'000'000), QSizeF(1200, 800));
        QCOMPARE(tiles.first().id(), QStringLiteral("/home/ada/f00"));
        QCOMPARE(tiles.last().id(), QStringLiteral("rest"));
    }
};

QTEST_MAIN(TestFolderMapLayout)
#include "tst_FolderMapLayout.moc"
