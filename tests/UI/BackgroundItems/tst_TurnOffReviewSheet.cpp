/*
 * Qt Test cases for the sheet that asks which auto-updaters to turn off. Some tests build the
 * sheet directly from launch items and read its ticks, texts and signals. Others reach it through
 * its factory, either by hand or from a finding list's row, so the items travel wrapped in
 * variants and come back the same way. Confirming reports the ticked items first and asks for
 * closing second, and the tests pin that order. Screenshots for both colour schemes are written to
 * the build folder along the way.
 */
#include "UI/BackgroundItems/TurnOffReviewSheet.h"

#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;

namespace {

// Builds an item from its label, which also ends the id, so two calls with the same label give
// items that share an id. The vendor stays Acme unless a test passes another.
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
    // Runs once before the first test, so the widgets below are built with one fixed font family
    // and their sizes and pictures do not depend on the machine's default font.
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void securityUpdatersStartUnticked()
    {
        // The updater with security fixes sits in the middle, so a tick that was shifted by one
        // position would show up in the checks on both of its neighbours.
        TurnOffReviewSheet sheet(
            {updater("a-updater.timer"), updater("com.google.keystone.agent", "Google"), updater("c-updater.timer")});
        QCOMPARE(sheet.titleLabel()->text(), QString("Turn off these updaters?"));
        QVERIFY(sheet.isTicked(0) && !sheet.isTicked(1) && sheet.isTicked(2));
        QCOMPARE(sheet.confirmButton()->text(), QString("Turn off 2 updaters"));
        // Three rows have two dividers between them: none is drawn above the first or below the
        // last.
        QCOMPARE(sheet.dividerCount(), 2);
        QCOMPARE(TurnOffReviewSheet::secondLine(sheet.items().at(1)), QString("Security updates: best left on"));
        QCOMPARE(TurnOffReviewSheet::secondLine(sheet.items().at(0)), QString("From Acme"));

        // For a person to look at: build folder, gallery/.
        QDir().mkpath(SPRYLO_BUILD_DIR "/gallery");
        // The same sheet is drawn twice, once per scheme, and the scheme's name goes into the file
        // name so the second picture does not overwrite the first. Grabbing renders the widget
        // without it having been shown.
        for (const Appearance appearance : {Appearance(Appearance::Scheme::light), Appearance(Appearance::Scheme::dark)}) {
            Appearance::setFor(&sheet, appearance);
            QVERIFY(sheet.grab().save(QString(SPRYLO_BUILD_DIR "/gallery/turn-off-review-%1.png").arg(appearance.name())));
        }

        // The vendor here is the default Acme, yet the item still starts unticked. What marks it
        // as a security updater is therefore its label or id, not the vendor field.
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
        // Four ticks become two: 3, 0 and 2 go off, then 0 comes back on, leaving 0 and 1.
        // Position 0 is ticked last on purpose: if the sheet reported in the order of ticking, "b"
        // would come before "a" below.
        sheet.setTicked(3, false);
        sheet.setTicked(0, false);
        sheet.setTicked(2, false);
        sheet.setTicked(0, true);
        // Positions 1 and 2 hold the same twin item, so a tick stored by id could not give two
        // different answers here.
        QVERIFY(sheet.isTicked(1) && !sheet.isTicked(2));
        sheet.confirmButton()->click();
        QCOMPARE(labels(chosen), (QStringList {"a-updater.timer", "b-updater.timer"}));
        QCOMPARE(events, (QStringList {"turnOff", "close"}));

        events.clear();
        // Cancel and Escape each ask for closing once and report no items. The sheet only sends
        // the request, so the second call still produces its own event.
        sheet.cancelButton()->click();
        sheet.reject(); // Escape
        QCOMPARE(events, (QStringList {"close", "close"}));
    }

    // What the sheet says happens: an updater that opens at login and was
    // not seen running has nothing to stop now; it stops at the next login.
    // The sentence follows the ticks.
    void whenTheyStop()
    {
        // Makes an item that starts with the session. The process identifier carries the case
        // under test: a number means it was seen running, an empty optional means it was not. The
        // name goes into the description, which the sentence uses to refer to it.
        const auto opensAtLogin = [](const QString& label, const QString& name, std::optional<int32_t> pid) {
            LaunchItem i = updater(label);
            i.scope = LaunchItem::Scope::autostart;
            i.id = "Opens at login." + label;
            i.description = name;
            i.processIdentifier = pid;
            return i;
        };
        // Finds the sentence by its opening "They ", since it is one label among several. If no
        // label starts that way the result is an empty string, so the comparison fails with the
        // expected text in view.
        const auto subtitle = [](const TurnOffReviewSheet& sheet) {
            for (const QLabel* label : sheet.findChildren<QLabel*>())
                if (label->text().startsWith("They "))
                    return label->text();
            return QString();
        };
        // The second item has a process, and the first is no autostart item at all, so neither has
        // to wait for the next login and the short sentence is used.
        TurnOffReviewSheet now({updater("a-updater.timer"), opensAtLogin("b-updater.desktop", "Bee Updater", 4100)});
        QCOMPARE(subtitle(now), QString("They stop now and won’t start with your computer."));

        // Two of the three items open at login without a process, so both are named and the verb
        // is plural. Unticking Zoom leaves one name and "stops"; unticking Nightly too leaves the
        // timer alone, which brings back the "now" sentence.
        TurnOffReviewSheet later({updater("a-updater.timer"), opensAtLogin("nightly.desktop", "Nightly", std::nullopt),
                                  opensAtLogin("zoom-updater.desktop", "Zoom Updater", std::nullopt)});
        QCOMPARE(subtitle(later),
                 QString("They won’t start with your computer. Nightly and Zoom Updater stop at your next login."));
        later.setTicked(2, false);
        QCOMPARE(subtitle(later), QString("They won’t start with your computer. Nightly stops at your next login."));
        later.setTicked(1, false);
        QCOMPARE(subtitle(later), QString("They stop now and won’t start with your computer."));
    }

    void tooltips()
    {
        // A known label gets its own explanation in place of the "From Acme" text, although the
        // vendor is Acme here too. Both kinds end with a blank line and the label.
        QCOMPARE(TurnOffReviewSheet::tooltip(updater("com.google.keystone.agent")),
                 QString("Keeps Google apps such as Chrome up to date.\n\ncom.google.keystone.agent"));
        QCOMPARE(TurnOffReviewSheet::tooltip(updater("tool-updater.timer")),
                 QString("From Acme. Checks for updates in the background. Turning it off does not stop you updating the "
                         "app yourself.\n\ntool-updater.timer"));
    }

    // A rescan rebuilds the finding list while its review sheet is open: the
    // sheet stays with the user's ticks, and Confirm turns off what was
    // chosen, once, whether the finding came back or went.
    void aRescanWhileTheSheetIsOpenKeepsItAndItsChoice_data()
    {
        QTest::addColumn<bool>("findingStays");
        QTest::newRow("the finding found again") << true;
        QTest::newRow("the finding gone") << false;
    }
    void aRescanWhileTheSheetIsOpenKeepsItAndItsChoice()
    {
        QFETCH(bool, findingStays);
        FindingListEntry finding;
        finding.id = QStringLiteral("launchAgents");
        finding.category = FindingListEntry::Category::backgroundItem;
        finding.title = QStringLiteral("3 auto-updaters start with your computer");
        finding.review = FindingListEntry::Review {QStringLiteral("Review 3 updaters"),
                                                   {{"a", QVariant::fromValue(updater("a-updater.timer"))},
                                                    {"b", QVariant::fromValue(updater("b-updater.timer"))},
                                                    {"c", QVariant::fromValue(updater("c-updater.timer"))}}};
        // One inner list is added per signal, not per item, so a second confirmation would show up
        // as a second entry. It is declared before the window and so outlives the list whose
        // handler writes to it.
        QList<QStringList> calls;
        QWidget window;
        auto* list = new FindingList({finding}, &window);
        QObject::connect(list, &FindingList::turnOffRequested, [&calls](const QList<FindingListEntry::ReviewItem>& items) {
            QStringList turnedOff;
            for (const auto& item : items)
                turnedOff << item.item.value<LaunchItem>().label;
            calls << turnedOff;
        });
        // The list gets its sheet from this factory when a row's button is pressed, so it has to
        // be set before the click below.
        list->setReviewSheetFactory(TurnOffReviewSheet::factory());
        window.resize(600, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseClick(list->rows().first()->actionButton(), Qt::LeftButton);
        // The guarded pointer turns null when the sheet is destroyed, which lets the later checks
        // tell a live sheet from a deleted one without touching freed memory.
        QPointer<TurnOffReviewSheet> sheet = qobject_cast<TurnOffReviewSheet*>(list->rows().first()->reviewSheet());
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTest::mouseClick(sheet->ticks().at(1), Qt::LeftButton);
        QVERIFY(!sheet->isTicked(1));

        list->setFindings(findingStays ? QList<FindingListEntry> {finding} : QList<FindingListEntry> {}); // the scan lands
        // Widgets handed to deleteLater are destroyed here and not at some later point. Without
        // this step the sheet could pass the next check merely because its deletion was still
        // waiting in the queue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(!sheet->isTicked(1));
        if (findingStays) {
            QCOMPARE(list->rows().first()->reviewSheet(), sheet.data()); // the new row knows its sheet: no second one
            // Pressing the row's button again has to lead back to the sheet that is already open,
            // with its ticks, instead of building another.
            QTest::mouseClick(list->rows().first()->actionButton(), Qt::LeftButton);
            QCOMPARE(list->rows().first()->reviewSheet(), sheet.data());
        }

        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        sheet->confirmButton()->click(); // a second press that was on its way before the sheet went
        // One entry proves that the second press reported nothing, and its two labels prove that
        // the choice made before the rescan, without "b", is what went out.
        QCOMPARE(calls, (QList<QStringList> {{"a-updater.timer", "c-updater.timer"}}));
        QVERIFY(!sheet->isVisible());
        // The sheet is hidden at once but deleted later, which is why it could still take the
        // second press. Running the pending deletions now is what makes the guarded pointer null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!sheet);
        if (findingStays)
            QVERIFY(!list->rows().first()->isReviewing());
    }

    // What a finding's row opens: the ticked review entries go back as they came.
    void asTheFindingListsSheet()
    {
        const LaunchItem a = updater("a-updater.timer");
        const LaunchItem b = updater("b-updater.timer");
        FindingListEntry::Review review {"Review 2 updaters", {{"a", QVariant::fromValue(a)}, {"b", QVariant::fromValue(b)}}};
        QList<FindingListEntry::ReviewItem> turnedOff;
        int closed = 0;
        // The factory's product is called with the review, a handler for the chosen items, a
        // handler for closing, and a null parent. It returns a plain dialog, so the cast below
        // checks that it is this sheet.
        QDialog* dialog = TurnOffReviewSheet::factory()(
            review, [&turnedOff](const QList<FindingListEntry::ReviewItem>& items) { turnedOff = items; },
            [&closed] { ++closed; }, nullptr);
        auto* sheet = qobject_cast<TurnOffReviewSheet*>(dialog);
        QVERIFY(sheet);
        sheet->setTicked(0, false);
        sheet->confirmButton()->click();
        QCOMPARE(turnedOff.size(), 1);
        // Compares the whole launch item, not just its label, so a field lost on the way through
        // the variant would be caught.
        QCOMPARE(turnedOff.first().item.value<LaunchItem>(), b);
        QCOMPARE(closed, 1);
        // The dialog was made with a null parent, so no parent widget will delete it, and the
        // closing handler here just counts.
        delete dialog;
    }
};

// Supplies main with a GUI application object. The class with Q_OBJECT lives in this source file,
// so its generated moc code has to be included below it.
QTEST_MAIN(TestTurnOffReviewSheet)
#include "tst_TurnOffReviewSheet.moc"
