// The item models behind the Apps lists: the leftovers of removed
// applications with their ticks, and the uninstall sheet's items.
#include "UI/Apps/ItemRowModel.h"
#include "UI/Apps/OrphanListModel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace sprylo;

namespace {

Leftover leftover(const QString& name, uint64_t bytes = 1000)
{
    Leftover l;
    l.url = QUrl::fromLocalFile(QStringLiteral("/home/u/.config/") + name);
    l.kind = LeftoverKind::preferences;
    l.bytes = bytes;
    return l;
}

OrphanGroup group(const QString& identifier, const QStringList& items)
{
    OrphanGroup g;
    g.identifier = identifier;
    for (const QString& item : items)
        g.leftovers << leftover(item);
    return g;
}

QStringList names(const QList<Leftover>& leftovers)
{
    QStringList result;
    for (const Leftover& l : leftovers)
        result << l.url.fileName();
    return result;
}

QModelIndex groupIndex(const OrphanListModel& model, const QString& identifier)
{
    for (int row = 0; row < model.groupCount(); ++row)
        if (model.group(row).identifier == identifier)
            return model.index(row, 0);
    return {};
}

// A group with three items, one with one, and one with none.
QList<OrphanGroup> fixture()
{
    return {group(QStringLiteral("org.g"), {"x", "y", "z"}), group(QStringLiteral("org.h"), {"u"}),
            group(QStringLiteral("org.empty"), {})};
}

} // namespace

class TestAppLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A group's box through the selection model: before and after one toggle.
    void groupTicks_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("toggled");
        QTest::addColumn<int>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("state");
        QTest::newRow("none ticked: all") << QStringList {} << "org.g" << int(Qt::Unchecked) << QStringList {"x", "y", "z"}
                                          << int(Qt::Checked);
        QTest::newRow("some ticked: the rest too")
            << QStringList {"y"} << "org.g" << int(Qt::PartiallyChecked) << QStringList {"x", "y", "z"} << int(Qt::Checked);
        QTest::newRow("all ticked: none") << QStringList {"x", "y", "z"} << "org.g" << int(Qt::Checked) << QStringList {}
                                          << int(Qt::Unchecked);
        QTest::newRow("another group's ticks stay") << QStringList {"u", "x"} << "org.g" << int(Qt::PartiallyChecked)
                                                    << QStringList {"x", "y", "z", "u"} << int(Qt::Checked);
        QTest::newRow("a group without items stays")
            << QStringList {"u"} << "org.empty" << int(Qt::Unchecked) << QStringList {"u"} << int(Qt::Unchecked);
    }
    void groupTicks()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QString, toggled);
        QFETCH(int, before);
        QFETCH(QStringList, after);
        QFETCH(int, state);
        OrphanListModel model;
        model.setGroups(fixture(), QDateTime::currentDateTimeUtc());
        OrphanSelectionModel ticks(&model);
        for (int g = 0; g < model.groupCount(); ++g)
            for (int i = 0; i < model.rowCount(model.index(g, 0)); ++i)
                if (ticked.contains(model.group(g).leftovers.at(i).url.fileName()))
                    ticks.select(model.index(i, 0, model.index(g, 0)), QItemSelectionModel::Select);
        const QModelIndex target = groupIndex(model, toggled);
        QCOMPARE(int(ticks.checkState(target)), before);
        ticks.select(target, QItemSelectionModel::Toggle);
        QCOMPARE(int(ticks.checkState(target)), state);
        QCOMPARE(names(ticks.selectedLeftovers()), after); // in the list's order, not the order of ticking
    }

    // A rescan moves, drops and adds groups and items under the model
    // tester's eye; the ticks of what stays listed stay, what left takes its
    // tick with it, and a new item of a ticked group makes it mixed.
    void aRescanKeepsTheTicksOfWhatIsStillListed()
    {
        OrphanListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setGroups(fixture(), QDateTime::currentDateTimeUtc());
        OrphanSelectionModel ticks(&model);
        ticks.select(groupIndex(model, QStringLiteral("org.g")), QItemSelectionModel::Toggle);
        ticks.select(groupIndex(model, QStringLiteral("org.h")), QItemSelectionModel::Toggle);
        QCOMPARE(names(ticks.selectedLeftovers()), (QStringList {"x", "y", "z", "u"}));

        // y went to the Trash, h moved first and gained w, a new group came.
        model.setGroups({group(QStringLiteral("org.h"), {"w", "u"}), group(QStringLiteral("org.new"), {"n"}),
                         group(QStringLiteral("org.g"), {"z", "x"})},
                        QDateTime::currentDateTimeUtc());
        QCOMPARE(model.groupCount(), 3);
        QCOMPARE(model.group(0).identifier, QStringLiteral("org.h"));
        QCOMPARE(names(ticks.selectedLeftovers()), (QStringList {"u", "z", "x"}));
        QCOMPARE(ticks.checkState(groupIndex(model, QStringLiteral("org.h"))), Qt::PartiallyChecked);
        QCOMPARE(ticks.checkState(groupIndex(model, QStringLiteral("org.g"))), Qt::Checked);
        QCOMPARE(ticks.checkState(groupIndex(model, QStringLiteral("org.new"))), Qt::Unchecked);

        // Everything gone: no tick is left to count.
        model.setGroups({}, QDateTime::currentDateTimeUtc());
        QVERIFY(!ticks.hasSelection());
        QVERIFY(ticks.selectedLeftovers().isEmpty());
    }

    // The sheet's items: locked rows cannot be ticked; a refresh keeps a
    // row's place by its location.
    void sheetItems()
    {
        ItemRowModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto entry = [](const QString& name, bool locked) {
            return ItemRowEntry {name,
                                 QStringLiteral("~/.config"),
                                 std::nullopt,
                                 10,
                                 QUrl::fromLocalFile(QStringLiteral("/home/u/") + name),
                                 locked,
                                 std::nullopt};
        };
        model.setEntries({entry("App.AppImage", true), entry("a", false), entry("b", false)});
        QItemSelectionModel ticks(&model);
        ticks.select(model.index(2), QItemSelectionModel::Select);
        QVERIFY(!(model.flags(model.index(0)) & Qt::ItemIsUserCheckable));
        QVERIFY(model.flags(model.index(1)) & Qt::ItemIsUserCheckable);
        model.setEntries({entry("App.AppImage", true), entry("b", false), entry("c", false)});
        QCOMPARE(model.rowOf(QUrl::fromLocalFile(QStringLiteral("/home/u/b"))), 1);
        QCOMPARE(ticks.selectedIndexes(), QModelIndexList {model.index(1)});
    }
};

QTEST_MAIN(TestAppLists)
#include "tst_AppLists.moc"
