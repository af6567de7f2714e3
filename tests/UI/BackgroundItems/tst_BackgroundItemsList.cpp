/*
 * Exercises the background items list with items made in memory and no engine behind it. Items go
 * into a BackgroundItemsList, which groups them by vendor into a model that mixes heading rows
 * with item rows, and the tests read names, counts and flags back from that model. Clicks, keys
 * and menu entries come out as disableRequested and enableRequested signals, which are only
 * counted by spies, so a press leaves the item as it was and the same row can ask again. Tint,
 * action and button text are worked out from a single item and can be checked without a list.
 */
#include "UI/BackgroundItems/BackgroundItemDelegate.h"
#include "UI/BackgroundItems/BackgroundItemsList.h"
#include "UI/BackgroundItems/BackgroundItemsModel.h"
#include "UI/Components/Rows/RowListView.h"

#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;
using Scope = LaunchItem::Scope;
using Purpose = LaunchItem::Purpose;

namespace {

// The id is built from the scope's title and the label, so two items with the same label and scope
// share an id. Fields not set here keep LaunchItem's defaults; a test that needs a state sets
// isDisabled, isLoaded, processIdentifier or lock itself.
LaunchItem item(const QString& label, const QString& vendor, Purpose purpose = Purpose::unknown, Scope scope = Scope::userAgent)
{
    LaunchItem i;
    i.label = label;
    i.id = LaunchItem::title(scope) + "." + label;
    i.vendor = vendor;
    i.purpose = purpose;
    i.scope = scope;
    return i;
}

// Keeps the groups' order, so comparing the result checks the sorting as well as the names.
QStringList vendors(const QList<BackgroundItemsList::VendorGroup>& groups)
{
    QStringList out;
    for (const auto& g : groups)
        out << g.vendor;
    return out;
}

// Each item row's unit name, heading by heading.
QStringList rowLabels(const BackgroundItemsList& list)
{
    QStringList out;
    for (const BackgroundItemsEntry& entry : list.model()->items())
        if (entry.kind == BackgroundItemsEntry::Kind::item)
            out << entry.item.label;
    return out;
}

// The first item row with this label, or -1 when none is listed. The kind is tested before the
// label so that a heading can't match. A row number holds only until the items or the updaters
// switch change.
int rowOf(const BackgroundItemsList& list, const QString& label)
{
    for (int row = 0; row < list.model()->rowCount(); ++row)
        if (list.model()->item(row).kind == BackgroundItemsEntry::Kind::item && list.model()->item(row).item.label == label)
            return row;
    return -1;
}

} // namespace

// QtTest runs each private slot as a test, initTestCase before the others, and a slot ending in
// _data fills the table for the slot of the same name. The class has no fields: each test builds
// what it needs, so none depends on another's leftovers.
class TestBackgroundItemsList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Row heights and button places depend on text measurements, so the font is set before any
    // list is built.
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void groupsBySizeThenName()
    {
        // The vendors are interleaved and Alpha's items start with a3, so input order alone can't
        // give the expected result. Cargo has four items, Alpha and beta three each.
        const QList<LaunchItem> items {item("b1", "beta"),  item("a3", "Alpha"), item("a1", "Alpha"), item("b2", "beta"),
                                       item("a2", "Alpha"), item("b3", "beta"),  item("c1", "Cargo"), item("c2", "Cargo"),
                                       item("c3", "Cargo"), item("c4", "Cargo")};
        const auto groups = BackgroundItemsList::groupedByVendor(items);
        // The larger group first; equal sizes by name, capitals first.
        QCOMPARE(vendors(groups), (QStringList {"Cargo", "Alpha", "beta"}));
        // Alpha's items went in as a3, a1, a2; within a group they come out by label.
        QCOMPARE(groups.at(1).items.at(0).label, QString("a1"));
        QCOMPARE(groups.at(1).items.at(2).label, QString("a3"));
        QCOMPARE(BackgroundItemsList::headerText(items), QString("10 items from 3 vendors"));
        // Zero takes the plural; only exactly one is singular, for items and vendors alike.
        QCOMPARE(BackgroundItemsList::headerText({}), QString("0 items from 0 vendors"));
        QCOMPARE(BackgroundItemsList::headerText({item("a1", "Alpha")}), QString("1 item from 1 vendor"));
    }

    // The same unit in the user's and the every-user folder: both rows stay,
    // in the engine's order, each its own row even when they share an id.
    void sameLabelTwiceKeepsOrderAndRows()
    {
        LaunchItem user = item("dup.service", "Dup");
        LaunchItem global = item("dup.service", "Dup", Purpose::unknown, Scope::globalAgent);
        // item() puts the scope into the id, so the id is copied over to get two rows that really
        // share one.
        global.id = user.id;
        BackgroundItemsList list({global, user});
        // Checks the model's consistency now and on every change it signals, and reports a breach
        // as a test failure. Declared after the list, it is destroyed before the model it watches.
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list.vendors(), QStringList {"Dup"});
        QCOMPARE(list.model()->rowCount(), 3); // the heading and two rows
        QCOMPARE(list.model()->item(1).item.scope, Scope::globalAgent);
        QVERIFY(list.model()->item(1).firstInGroup && !list.model()->item(1).lastInGroup);
        QVERIFY(list.model()->item(2).lastInGroup); // no divider after the last row
        // Both rows have the same name, so the spoken text has to tell their scopes apart.
        QVERIFY(list.model()->index(1).data(Qt::AccessibleTextRole).toString().contains("Login helper for every user"));
        // Headings are read but never the keyboard's row.
        QVERIFY(!(list.model()->flags(list.model()->index(0)) & Qt::ItemIsEnabled));
    }

    void switchShowsOnlyUpdaters()
    {
        BackgroundItemsList list({item("x", "Acme"), item("up", "Acme", Purpose::updater), item("y", "Other")});
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(rowLabels(list), (QStringList {"up", "x", "y"}));
        QCOMPARE(list.model()->item(0).count, 2);
        // The click is handled before it returns, so the model is already filtered on the next
        // line.
        list.updatersSwitch()->click();
        QVERIFY(list.showsOnlyRecommended());
        QCOMPARE(rowLabels(list), QStringList {"up"});
        QCOMPARE(list.model()->item(0).count, 1);                                // the heading counts what it shows
        QCOMPARE(list.headerLabel()->text(), QString("3 items from 2 vendors")); // the header counts all
        // The new item is no updater, so with the switch still on nothing passes the filter: no
        // headings remain and the view is hidden.
        list.setItems({item("z", "Acme")});
        QVERIFY(list.showsOnlyRecommended()); // the switch stays where the user left it
        QVERIFY(list.vendors().isEmpty());
        // The list is never shown in this test, so isVisible() would be false in any case;
        // isHidden() tells whether the view itself was hidden.
        QVERIFY(list.listView()->isHidden());
    }

    void stateAndControl_data()
    {
        // Column names and types must match the QFETCH lines in stateAndControl().
        QTest::addColumn<LaunchItem>("entry");
        QTest::addColumn<BackgroundItemsList::StatusTint>("tint");
        QTest::addColumn<BackgroundItemsList::Action>("action");
        using T = BackgroundItemsList::StatusTint;
        using A = BackgroundItemsList::Action;
        LaunchItem disabledRunning = item("a", "A");
        disabledRunning.isDisabled = true;
        disabledRunning.processIdentifier = 4;
        LaunchItem disabledDaemon = item("b", "A", Purpose::unknown, Scope::daemon);
        disabledDaemon.isDisabled = true;
        LaunchItem running = item("c", "A");
        running.isLoaded = true;
        running.processIdentifier = 5;
        LaunchItem waiting = item("d", "A");
        waiting.isLoaded = true;
        QTest::newRow("disabled wins over running") << disabledRunning << T::disabled << A::enable;
        // Disabled is decided before scope: this daemon offers Enable, while the one in the next
        // row, not disabled, needs an administrator.
        QTest::newRow("disabled system unit") << disabledDaemon << T::disabled << A::enable;
        QTest::newRow("system unit") << item("e", "A", Purpose::unknown, Scope::daemon) << T::notLoaded << A::needsAdmin;
        QTest::newRow("running") << running << T::running << A::disable;
        // What systemd would not turn off the way Sprylo does offers no button,
        // however it runs; an administrator's mask reads as disabled but
        // offers no Enable either.
        for (const auto lock : {LaunchItem::Lock::staticUnit, LaunchItem::Lock::generated, LaunchItem::Lock::linked}) {
            // Only the lock differs from the running item, so the change from disable to locked is
            // the lock's doing, and the tint shows that it doesn't affect the status.
            LaunchItem locked = running;
            locked.lock = lock;
            QTest::newRow(qPrintable(LaunchItem::lockText(lock))) << locked << T::running << A::locked;
        }
        // The same item without the lock offers Enable in the first row of this table.
        LaunchItem masked = disabledRunning;
        masked.lock = LaunchItem::Lock::masked;
        QTest::newRow("masked by the administrator") << masked << T::disabled << A::locked;
        // Loaded but without a process: it counts as waiting and can still be disabled.
        QTest::newRow("waiting") << waiting << T::waiting << A::disable;
    }
    void stateAndControl()
    {
        QFETCH(LaunchItem, entry);
        QFETCH(BackgroundItemsList::StatusTint, tint);
        QFETCH(BackgroundItemsList::Action, action);
        QCOMPARE(BackgroundItemsList::statusTint(entry), tint);
        QCOMPARE(BackgroundItemsList::action(entry), action);
    }

    void rowsTellTheOwner()
    {
        LaunchItem off = item("off.service", "Acme");
        off.isDisabled = true;
        LaunchItem updater = item("com.google.keystone.agent", "Google", Purpose::updater);
        // Acme has two items and so comes first, though Google's was passed first. The rows are 0
        // Acme, 1 off.service, 2 vpn.service, 3 Google, 4 the updater.
        BackgroundItemsList list({updater, off, item("vpn.service", "Acme", Purpose::unknown, Scope::daemon)});
        list.resize(700, 400);
        list.show();
        // The clicks below aim at rectangles taken from the laid-out view, so the window must be
        // on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy disable(&list, &BackgroundItemsList::disableRequested);
        QSignalSpy enable(&list, &BackgroundItemsList::enableRequested);
        QWidget* viewport = list.listView()->viewport();
        QCOMPARE(list.vendors(), (QStringList {"Acme", "Google"}));

        const int google = rowOf(list, "com.google.keystone.agent");
        QCOMPARE(list.model()->index(google).data().toString(), QString("Google Software Update"));
        QCOMPARE(list.model()->index(google).data(Qt::AccessibleDescriptionRole).toString(),
                 QString("Keeps Google apps such as Chrome up to date."));
        // The layout is computed from the item and a rectangle alone, without painting; a null
        // badge rectangle would mean no badge.
        QVERIFY(!BackgroundItemDelegate::layout(list.model()->item(google), QRect(0, 0, 700, 60)).badge.isNull());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, list.actionRect(google).center());
        QCOMPARE(disable.count(), 1);
        QCOMPARE(disable.first().first().value<LaunchItem>(), updater);
        // A click beside the button does nothing.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, list.actionRect(google).center() - QPoint(200, 0));
        QCOMPARE(disable.count(), 1);

        const int acmeOff = rowOf(list, "off.service");
        const int daemon = rowOf(list, "vpn.service");
        // Only the name and the detail line: a row without an explanation is shorter.
        QVERIFY(BackgroundItemDelegate::rowHeight(list.model()->item(acmeOff), 700)
                < BackgroundItemDelegate::rowHeight(list.model()->item(google), 700));
        QCOMPARE(BackgroundItemDelegate::actionText(off), QString("Enable"));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, list.actionRect(acmeOff).center());
        QCOMPARE(enable.count(), 1);
        QCOMPARE(BackgroundItemDelegate::actionText(list.model()->item(daemon).item), QString("Needs admin"));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, list.actionRect(daemon).center());
        // One disable and one enable so far; the click on the daemon's text must leave the sum at
        // 2.
        QCOMPARE(disable.count() + enable.count(), 2); // no button, no request
        QVERIFY(list.model()->index(daemon).data(Qt::AccessibleTextRole).toString().contains("System helper, vpn.service"));

        // The keyboard: arrows pass over headings, Return presses the row's
        // control, the menu offers the same action.
        RowListView* view = list.listView();
        // The view picks its first row on gaining focus, so any focus left from the clicks is
        // dropped first.
        view->clearFocus();
        view->setCurrentIndex({}); // the clicks above moved it
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        QCOMPARE(view->currentIndex().row(), 1); // the first row, not Acme's heading
        QTest::keyClick(view, Qt::Key_Return);
        // The click made it 1; Return on row 1, off.service, makes it 2.
        QCOMPARE(enable.count(), 2);
        QTest::keyClick(view, Qt::Key_Down);
        // The first Down goes from row 1 to 2, the second skips heading 3 and lands on 4.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), google); // over Google's heading
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), google); // the end: it stays
        // The caller owns the menu, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(list.makeContextMenu(view->currentIndex()));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QString("Disable"));
        menu->actions().first()->trigger();
        QCOMPARE(disable.count(), 2);
        // A row without a usable action still gets a menu object, just an empty one.
        std::unique_ptr<QMenu> none(list.makeContextMenu(list.model()->index(daemon)));
        QVERIFY(none->actions().isEmpty());
    }

    // A unit is named by its Description=, its unit name on the line below;
    // one that cannot be turned off says why in place of its button.
    void aLockedUnitSaysWhy()
    {
        LaunchItem unit = item("geoclue-agent.service", "Geoclue");
        unit.description = QStringLiteral("Location helper");
        unit.lock = LaunchItem::Lock::staticUnit;
        BackgroundItemsList list({unit});
        QSignalSpy disable(&list, &BackgroundItemsList::disableRequested);
        QCOMPARE(list.model()->index(1).data().toString(), QString("Location helper"));
        QCOMPARE(BackgroundItemDelegate::actionText(unit), QString("Started by other units"));
        QCOMPARE(BackgroundItemDelegate::actionToolTip(unit), LaunchItem::lockExplanation(LaunchItem::Lock::staticUnit));
        QVERIFY(!BackgroundItemDelegate::actionIsButton(unit));
        // Triggers the row directly, past the missing button, so the list itself has to refuse a
        // locked unit.
        list.triggerAction(list.model()->index(1));
        QCOMPARE(disable.count(), 0);
    }
};

// The class is declared in a .cpp file, so its generated moc code has to be included here, after
// the class, for the test to link.
QTEST_MAIN(TestBackgroundItemsList)
#include "tst_BackgroundItemsList.moc"
