// The explorer's list model: a new listing of the same folder removes,
// reorders and inserts rows with the row under the keyboard kept on its
// entry (checked by Qt's model tester throughout), and what each row draws.
#include "UI/Storage/FolderEntryModel.h"

#include "TestHome.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace sprylo;
using Item = FolderExplorer::Item;
using Accessory = FolderEntryModel::Accessory;

namespace {

// A withheld entry loses its size here whatever was passed, so no test can build an item that is
// withheld and measured at once. The path is the folder's own path, a slash and the name, so the
// folder URL must come without a trailing slash.
Item entry(const QUrl& folder, const QString& name, std::optional<uint64_t> bytes, bool isFolder = true, bool withheld = false)
{
    return Item {QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') + name), name, isFolder,
                 withheld ? std::nullopt : bytes, withheld};
}

// Every entry gets the same 1000 bytes, so two listings made here differ only in names and order.
// Skipping empty parts makes "" an empty list; without it the split would give one entry with an
// empty name.
QList<Item> named(const QUrl& folder, const QString& names)
{
    QList<Item> items;
    for (const QString& name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        items << entry(folder, name, 1000);
    return items;
}

// Joins with the same single space that named() splits on, so the result can be compared directly
// with a row's "after" text. An empty model gives "", which matches the "emptied" row.
QString namesIn(const FolderEntryModel& model)
{
    QStringList names;
    for (const Item& item : model.items())
        names << item.name;
    return names.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs each private slot as a test; a slot with a twin ending in _data runs once per row
// of the table that the twin fills.
class TestFolderEntryModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void updatesKeepTheRowsEntries_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("sorted after measuring") << "a b c d e"
                                                << "d b e a c";
        QTest::newRow("one moved to the Trash") << "a b c d e"
                                                << "a b d e";
        QTest::newRow("listed again without two, reordered") << "a b c d e"
                                                             << "e c a";
        QTest::newRow("new entries among the old") << "a b c"
                                                   << "x a y z b c w";
        // All three kinds of change in one update: b, c and e go, n and m arrive, and f moves from
        // last to first while a and d keep their order.
        QTest::newRow("removed, reordered and new at once") << "a b c d e f"
                                                            << "f n a m d";
        QTest::newRow("emptied") << "a b c"
                                 << "";
        QTest::newRow("filled") << ""
                                << "a b c";
    }
    // Lists "before", pins an index to each row, lists "after" in the same folder, then checks
    // that each pinned index either followed its entry or became invalid.
    void updatesKeepTheRowsEntries()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const QUrl home = QUrl::fromLocalFile(QStringLiteral("/home/ada"));
        const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/ada/Projects"));
        FolderEntryModel model;
        // Attached before the first listing so that the initial fill is checked as well as the
        // update. In this mode a broken model rule counts as a failure of the running test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setListing(folder, home, named(folder, before), 5000);
        // Persistent indexes are adjusted by the model's own remove, move and insert
        // notifications. A plain QModelIndex would keep its old row number and prove nothing about
        // where the entry went.
        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row)
            kept << QPersistentModelIndex(model.index(row));
        // The spy starts after the first fill, so only what the second listing emits is counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        model.setListing(folder, home, named(folder, after), 5000);
        QCOMPARE(namesIn(model), after);
        QCOMPARE(resets.size(), 0); // the same folder is never reset
        const QStringList afterNames = after.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QStringList beforeNames = before.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // kept[i] was taken from row i of the first listing and so belongs to beforeNames[i]. With
        // "a b c d e" becoming "e c a", kept[0] must now stand at row 2, where a is, and kept[1]
        // must be invalid because b is gone.
        for (int i = 0; i < int(kept.size()); ++i) {
            const bool stays = afterNames.contains(beforeNames[i]);
            QCOMPARE(kept[i].isValid(), stays);
            if (stays)
                QCOMPARE(model.item(kept[i].row()).name, beforeNames[i]);
        }
    }

    // The counterpart of the update test: a change of folder must reset the model once and drop
    // the old indexes, even though the names and their order are identical.
    void anotherFolderStartsAfresh()
    {
        const QUrl home = QUrl::fromLocalFile(QStringLiteral("/home/ada"));
        const QUrl projects = QUrl::fromLocalFile(QStringLiteral("/home/ada/Projects"));
        FolderEntryModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setListing(home, home, named(home, QStringLiteral("Projects Music")), 2000);
        // Pins /home/ada/Projects. After the switch row 0 is again called Projects but stands for
        // /home/ada/Projects/Projects, so an index that survived would point to a different entry.
        QPersistentModelIndex first(model.index(0));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // The same names in another folder are other entries.
        model.setListing(projects, home, named(projects, QStringLiteral("Projects Music")), 2000);
        QCOMPARE(resets.size(), 1);
        QVERIFY(!first.isValid());
        // The first listing had the folder equal to home, which is the root; now the two differ.
        QVERIFY(!model.isAtRoot());
    }

    // A large folder sorted after its measuring is one layout change, not a
    // move per row.
    void largeReorderIsOnePass()
    {
        const QUrl home = QUrl::fromLocalFile(QStringLiteral("/home/ada"));
        const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/ada/big"));
        QList<Item> listed;
        // Unmeasured files named f0 to f49999, so the two listings hold the same entries and
        // differ in order alone.
        for (int i = 0; i < 50'000; ++i)
            listed << entry(folder, QStringLiteral("f%1").arg(i), std::nullopt, false);
        FolderEntryModel model;
        model.setListing(folder, home, listed, 0);
        QList<Item> sorted = listed;
        // With an even number of rows a reversal leaves none in place, so each of the 50,000
        // entries has a new row.
        std::reverse(sorted.begin(), sorted.end());
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        model.setListing(folder, home, sorted, 0);
        QCOMPARE(moves.size(), 0);
        QCOMPARE(layouts.size(), 1);
        // The counts alone would also pass if the order had not been taken over; the last name
        // standing first shows that it was.
        QCOMPARE(model.item(0).name, QStringLiteral("f49999"));
    }

    void rowStates_data()
    {
        QTest::addColumn<bool>("atRoot");
        QTest::addColumn<Item>("item");
        QTest::addColumn<bool>("othersMoving");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<Accessory>("accessory");
        QTest::addColumn<bool>("enterable");
        // The temporary home exists only inside rowStates(), after this table is built, so the
        // paths carry a marker that the test replaces with the real home path.
        const QUrl sub = QUrl::fromLocalFile(QStringLiteral("%HOME%/Projects"));
        const QUrl root = QUrl::fromLocalFile(QStringLiteral("%HOME%"));
        QTest::newRow("a measured folder") << false << entry(sub, QStringLiteral("site"), 1'000'000) << false << "site"
                                           << ""
                                           << "1 MB" << Accessory::trash << true;
        QTest::newRow("a file opens nothing") << false << entry(sub, QStringLiteral("a.iso"), 1'000'000, false) << false << "a.iso"
                                              << ""
                                              << "1 MB" << Accessory::trash << false;
        // A folder without a size can still be entered, but its trash button stays disabled until
        // the size is known.
        QTest::newRow("not measured yet") << false << entry(sub, QStringLiteral("site"), std::nullopt) << false << "site"
                                          << ""
                                          << "Calculating…" << Accessory::trashDisabled << true;
        QTest::newRow("while another entry moves") << false << entry(sub, QStringLiteral("site"), 1'000'000) << true << "site"
                                                   << ""
                                                   << "1 MB" << Accessory::trashDisabled << true;
        // A withheld entry is a folder here and yet cannot be entered; it shows a fixed text in
        // place of a size and has no accessory at all.
        QTest::newRow("withheld") << false << entry(sub, QStringLiteral("Secret"), std::nullopt, true, true) << false << "Secret"
                                  << "" << FolderEntryModel::withheldText() << Accessory::none << false;
        QTest::newRow("at the root: the label's title and detail")
            << true << entry(root, QStringLiteral(".cache"), 1'000'000) << false << "Application caches"
            << "~/.cache"
            << "1 MB" << Accessory::none << true;
    }
    void rowStates()
    {
        QFETCH(bool, atRoot);
        QFETCH(Item, item);
        QFETCH(bool, othersMoving);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, sizeText);
        QFETCH(Accessory, accessory);
        QFETCH(bool, enterable);
        test::TestHome home;
        const QUrl root = QUrl::fromLocalFile(home.path());
        // Rebuilds the item with the marker replaced and every other field unchanged. Without this
        // the item would lie outside the root and the listed folder, and the label for ~/.cache
        // could not be found.
        item = FolderExplorer::Item(QUrl::fromLocalFile(item.url().toLocalFile().replace(QStringLiteral("%HOME%"), home.path())),
                                    item.name, item.isFolder, item.bytes, item.isWithheld);
        const QUrl folder = atRoot ? root : QUrl::fromLocalFile(home.path() + QStringLiteral("/Projects"));
        FolderEntryModel model;
        // The second entry gives the "another entry moves" row something to move. The total is the
        // sum of both, 1,001,000 for a measured item and 1000 for one without a size.
        model.setListing(folder, root, {item, entry(folder, QStringLiteral("other"), 1000)}, item.bytes.value_or(0) + 1000);
        if (othersMoving)
            model.setMoving(model.item(1).url());
        const FolderEntryModel::Row row = model.row(0);
        QCOMPARE(row.title, title);
        // A missing detail and an empty one pass alike, so the table can use "" for both.
        QCOMPARE(row.detail.value_or(QString()), detail);
        QCOMPARE(row.sizeText, sizeText);
        QCOMPARE(row.accessory, accessory);
        QCOMPARE(row.isEnterable, enterable);
        // A row with a trash button, even a disabled one, must switch to the moving state once its
        // own URL is set as moving. Where the other entry was already moving, this call follows
        // that one and row 0 must still change. Withheld and root rows have no button and are left
        // out.
        if (accessory != Accessory::none) {
            model.setMoving(item.url());
            QCOMPARE(model.row(0).accessory, Accessory::moving);
        }
    }
};

// The test class is declared in this .cpp, so its moc output has to be included after the class;
// otherwise its meta-object would be missing at link time.
QTEST_MAIN(TestFolderEntryModel)
#include "tst_FolderEntryModel.moc"
