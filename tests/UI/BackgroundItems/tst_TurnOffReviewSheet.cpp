#include "UI/BackgroundItems/TurnOffReviewSheet.h"

#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;

namespace {

LaunchItem updater(const QString& label, const QString& vendor = "Acme")
{
    LaunchItem i;
    i.label = label;
    i.id = "Login helper." + label;
    i.vendor = vendor;
    i.purpose = LaunchItem::Purpose::updater;
    return i;
}

QStringList labels(const QList<LaunchItem>& items)
{
    QStringList out;
    for (const LaunchItem& i : items)
        out << i.label;
    return out;
}

} // namespace

class TestTurnOffReviewSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void securityUpdatersStartUnticked()
    {
        TurnOffReviewSheet sheet({updater("a-updater.timer"), updater("com.google.keystone.agent", "Google"),
                                  updater("c-updater.timer")});
        QCOMPARE(sheet.titleLabel()->text(), QString("Turn off these updaters?"));
        QVERIFY(sheet.isTicked(0) && !sheet.isTicked(1) && sheet.isTicked(2));
        QCOMPARE(sheet.confirmButton()->text(), QString("Turn off 2 updaters"));
        QCOMPARE(sheet.dividerCount(), 2);
        QCOMPARE(TurnOffReviewSheet::secondLine(sheet.items().at(1)), QString("Security updates: best left on"));
        QCOMPARE(TurnOffReviewSheet::secondLine(sheet.items().at(0)), QString("From Acme"));

        // For a person to look at: build folder, gallery/.
        QDir().mkpath(SPRYLO_BUILD_DIR "/gallery");
        for (const Appearance appearance : {Appearance(Appearance::Scheme::light), Appearance(Appearance::Scheme::dark)}) {
            Appearance::setFor(&sheet, appearance);
            QVERIFY(sheet.grab().save(QString(SPRYLO_BUILD_DIR "/gallery/turn-off-review-%1.png").arg(appearance.name())));
        }

        TurnOffReviewSheet one({updater("com.google.keystone.agent")});
        QCOMPARE(one.titleLabel()->text(), QString("Turn off this updater?"));
        QVERIFY(!one.confirmButton()->isEnabled()); // all security updaters: nothing ticked
        QCOMPARE(one.confirmButton()->text(), QString("Turn off 0 updaters"));
        one.setTicked(0, true);
        QCOMPARE(one.confirmButton()->text(), QString("Turn off 1 updater"));
        QVERIFY(one.confirmButton()->isEnabled());
    }

    // The choice goes out in the review's order, then the sheet asks to be
    // closed; ticks belong to positions, so items sharing an id tick apart.
    void confirmingReportsThenCloses()
    {
        LaunchItem twin = updater("b-updater.timer");
        TurnOffReviewSheet sheet({updater("a-updater.timer"), twin, twin, updater("d-updater.timer")});
        QStringList events;
        QList<LaunchItem> chosen;
        connect(&sheet, &TurnOffReviewSheet::turnOffRequested, this, [&](const QList<LaunchItem>& items) {
            chosen = items;
            events << "turnOff";
        });
        connect(&sheet, &TurnOffReviewSheet::closeRequested, this, [&] { events << "close"; });
        sheet.setTicked(3, false);
        sheet.setTicked(0, false);
        sheet.setTicked(2, false);
        sheet.setTicked(0, true);
        QVERIFY(sheet.isTicked(1) && !sheet.isTicked(2));
        sheet.confirmButton()->click();
        QCOMPARE(labels(chosen), (QStringList {"a-updater.timer", "b-updater.timer"}));
        QCOMPARE(events, (QStringList {"turnOff", "close"}));

        events.clear();
        sheet.cancelButton()->click();
        sheet.reject(); // Escape
        QCOMPARE(events, (QStringList {"close", "close"}));
    }

    void tooltips()
    {
        QCOMPARE(TurnOffReviewSheet::tooltip(updater("com.google.keystone.agent")),
                 QString("Keeps Google apps such as Chrome up to date.\n\ncom.google.keystone.agent"));
        QCOMPARE(TurnOffReviewSheet::tooltip(updater("tool-updater.timer")),
                 QString("From Acme. Checks for updates in the background. Turning it off does not stop you updating the "
                         "app yourself.\n\ntool-updater.timer"));
    }

    // What a finding's row opens: the ticked review entries go back as they came.
    void asTheFindingListsSheet()
    {
        const LaunchItem a = updater("a-updater.timer");
        const LaunchItem b = updater("b-updater.timer");
        FindingListEntry::Review review {"Review 2 updaters", {{"a", QVariant::fromValue(a)}, {"b", QVariant::fromValue(b)}}};
        QList<FindingListEntry::ReviewItem> turnedOff;
        int closed = 0;
        QDialog* dialog = TurnOffReviewSheet::factory()(
            review, [&turnedOff](const QList<FindingListEntry::ReviewItem>& items) { turnedOff = items; },
            [&closed] { ++closed; }, nullptr);
        auto* sheet = qobject_cast<TurnOffReviewSheet*>(dialog);
        QVERIFY(sheet);
        sheet->setTicked(0, false);
        sheet->confirmButton()->click();
        QCOMPARE(turnedOff.size(), 1);
        QCOMPARE(turnedOff.first().item.value<LaunchItem>(), b);
        QCOMPARE(closed, 1);
        delete dialog;
    }
};

QTEST_MAIN(TestTurnOffReviewSheet)
#include "tst_TurnOffReviewSheet.moc"
