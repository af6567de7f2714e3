#include "UI/BackgroundItems/BackgroundItemsList.h"

#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;
using Scope = LaunchItem::Scope;
using Purpose = LaunchItem::Purpose;

Q_DECLARE_METATYPE(sprylo::BackgroundItemsList::Action)
Q_DECLARE_METATYPE(sprylo::BackgroundItemsList::StatusTint)

namespace {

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

QStringList vendors(const QList<BackgroundItemsList::VendorGroup>& groups)
{
    QStringList out;
    for (const auto& g : groups)
        out << g.vendor;
    return out;
}

// Each row's detail line, section by section.
QStringList rowLabels(const BackgroundItemsList& list)
{
    QStringList out;
    for (QWidget* section : list.sections())
        for (QWidget* row : section->findChildren<QWidget*>("backgroundItemRow"))
            out << row->findChild<TextLabel*>("name")->toolTip();
    return out;
}

} // namespace

class TestBackgroundItemsList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void groupsBySizeThenName()
    {
        const QList<LaunchItem> items {item("b1", "beta"), item("a3", "Alpha"), item("a1", "Alpha"), item("b2", "beta"),
                                       item("a2", "Alpha"), item("b3", "beta"), item("c1", "Cargo"), item("c2", "Cargo"),
                                       item("c3", "Cargo"), item("c4", "Cargo")};
        const auto groups = BackgroundItemsList::groupedByVendor(items);
        // The larger group first; equal sizes by name, capitals first.
        QCOMPARE(vendors(groups), (QStringList {"Cargo", "Alpha", "beta"}));
        QCOMPARE(groups.at(1).items.at(0).label, QString("a1"));
        QCOMPARE(groups.at(1).items.at(2).label, QString("a3"));
        QCOMPARE(BackgroundItemsList::headerText(items), QString("10 items from 3 vendors"));
        QCOMPARE(BackgroundItemsList::headerText({}), QString("0 items from 0 vendors"));
    }

    // The same unit in the user's and the every-user folder: both rows stay,
    // in the engine's order, each with its own divider by position.
    void sameLabelTwiceKeepsOrderAndRows()
    {
        LaunchItem user = item("dup.service", "Dup");
        LaunchItem global = item("dup.service", "Dup", Purpose::unknown, Scope::globalAgent);
        global.id = user.id; // even an id two items share leaves both rows apart
        BackgroundItemsList list({global, user});
        QCOMPARE(list.sections().size(), 1);
        const auto rows = list.sections().first()->findChildren<QWidget*>("backgroundItemRow");
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(0)->findChild<TextLabel*>("detail")->text().contains("Login helper for every user"));
    }

    void switchShowsOnlyUpdaters()
    {
        BackgroundItemsList list({item("x", "Acme"), item("up", "Acme", Purpose::updater), item("y", "Other")});
        QCOMPARE(rowLabels(list), (QStringList {"up", "x", "y"}));
        list.updatersSwitch()->click();
        QVERIFY(list.showsOnlyRecommended());
        QCOMPARE(rowLabels(list), QStringList {"up"});
        QCOMPARE(list.headerLabel()->text(), QString("3 items from 2 vendors")); // the header counts all
        list.setItems({item("z", "Acme")});
        QVERIFY(list.showsOnlyRecommended()); // the switch stays where the user left it
        QVERIFY(list.sections().isEmpty());
    }

    void stateAndControl_data()
    {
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
        QTest::newRow("disabled system unit") << disabledDaemon << T::disabled << A::enable;
        QTest::newRow("system unit") << item("e", "A", Purpose::unknown, Scope::daemon) << T::notLoaded << A::needsAdmin;
        QTest::newRow("running") << running << T::running << A::disable;
        // What systemd would not turn off the way Sprylo does offers no button,
        // however it runs; an administrator's mask reads as disabled but
        // offers no Enable either.
        for (const auto lock : {LaunchItem::Lock::staticUnit, LaunchItem::Lock::generated, LaunchItem::Lock::linked}) {
            LaunchItem locked = running;
            locked.lock = lock;
            QTest::newRow(qPrintable(LaunchItem::lockText(lock))) << locked << T::running << A::locked;
        }
        LaunchItem masked = disabledRunning;
        masked.lock = LaunchItem::Lock::masked;
        QTest::newRow("masked by the administrator") << masked << T::disabled << A::locked;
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
        BackgroundItemsList list({updater, off, item("vpn.service", "Acme", Purpose::unknown, Scope::daemon)});
        QSignalSpy disable(&list, &BackgroundItemsList::disableRequested);
        QSignalSpy enable(&list, &BackgroundItemsList::enableRequested);
        QWidget* google = list.sections().at(1);
        QCOMPARE(google->findChild<TextLabel*>("name")->text(), QString("Google Software Update"));
        QCOMPARE(google->findChild<TextLabel*>("explanation")->text(), QString("Keeps Google apps such as Chrome up to date."));
        QVERIFY(google->findChild<QWidget*>("updaterBadge"));
        qobject_cast<QAbstractButton*>(google->findChild<QWidget*>("action"))->click();
        QCOMPARE(disable.count(), 1);
        QCOMPARE(disable.first().first().value<LaunchItem>(), updater);

        const auto acme = list.sections().at(0)->findChildren<QWidget*>("backgroundItemRow");
        QVERIFY(!acme.at(0)->findChild<TextLabel*>("explanation")); // only the name and the detail line
        auto* enableButton = qobject_cast<QAbstractButton*>(acme.at(0)->findChild<QWidget*>("action"));
        QCOMPARE(enableButton->text(), QString("Enable"));
        enableButton->click();
        QCOMPARE(enable.count(), 1);
        auto* needsAdmin = qobject_cast<TextLabel*>(acme.at(1)->findChild<QWidget*>("action"));
        QCOMPARE(needsAdmin->text(), QString("Needs admin"));
        QCOMPARE(acme.at(1)->findChild<TextLabel*>("detail")->text(), QString(" · System helper · vpn.service"));
        QVERIFY(!acme.at(1)->findChild<QWidget*>("updaterBadge"));
    }

    // A unit is named by its Description=, its unit name on the line below;
    // one that cannot be turned off says why in place of its button.
    void aLockedUnitSaysWhy()
    {
        LaunchItem unit = item("geoclue-agent.service", "Geoclue");
        unit.description = QStringLiteral("Location helper");
        unit.lock = LaunchItem::Lock::staticUnit;
        BackgroundItemsList list({unit});
        QWidget* row = list.sections().first()->findChild<QWidget*>("backgroundItemRow");
        QCOMPARE(row->findChild<TextLabel*>("name")->text(), QString("Location helper"));
        QVERIFY(row->findChild<TextLabel*>("detail")->text().endsWith(QString(" · geoclue-agent.service")));
        auto* why = qobject_cast<TextLabel*>(row->findChild<QWidget*>("action"));
        QVERIFY(why);
        QCOMPARE(why->text(), QString("Started by other units"));
        QCOMPARE(why->toolTip(), LaunchItem::lockExplanation(LaunchItem::Lock::staticUnit));
        QVERIFY(row->findChildren<QAbstractButton*>().isEmpty());
    }
};

QTEST_MAIN(TestBackgroundItemsList)
#include "tst_BackgroundItemsList.moc"
