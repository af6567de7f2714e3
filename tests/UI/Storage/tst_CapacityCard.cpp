// The capacity card and the measuring bar: the disk-space rule's colours and
// shortfall at its boundaries, where the needed-free line stands, the plain
// bar's parts, the Trash row in each state, the clear-safely offer, and the
// measuring bar's status line and segments.
#include "UI/Storage/CapacityCard.h"

#include "Services/AppNavigator.h"
#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/Storage/DiskKindColor.h"
#include "UI/Storage/DiskMap.h"
#include "UI/Storage/DiskMapPanel.h"
#include "UI/Storage/MeasuringBar.h"
#include "UI/Storage/RowButton.h"
#include "UI/Storage/StorageView.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QtTest>

using namespace sprylo;
using FreeState = CapacityCard::FreeState;
using Kind = DiskBreakdown::Kind;
using Emptying = TrashBinController::Emptying;
using Run = TrashRunController::Run;

namespace {

// Gives the tests a quiet starting card: the Trash is measured and holds 0 bytes, so no Trash row
// appears. A test then sets just the fields it is about. For instance, resetting trashBytes while
// hasMeasuredTrash stays true turns this into a Trash whose size could not be read.
CapacityCard::Inputs inputs(uint64_t total, uint64_t available)
{
    // Fields not set here keep the defaults of Inputs, so a new field with a default that shows
    // something would reach nearly all the card tests through this helper.
    CapacityCard::Inputs in;
    in.volume = {total, available};
    in.hasMeasuredTrash = true;
    in.trashBytes = 0;
    return in;
}

// Builds the state of a measure under way. What is still pending is not stored: it is what planned
// holds and measured does not, so a kind passed in measured should also stand in planned.
BreakdownController::Progress progress(QList<QPair<Kind, uint64_t>> measured, QList<Kind> planned)
{
    BreakdownController::Progress p;
    // The last two members of a category stay empty, as the measuring bar's tests need a kind and
    // its bytes alone.
    for (const auto& [kind, bytes] : measured)
        p.measured << DiskBreakdown::Category {kind, bytes, {}, {}};
    p.planned = planned;
    return p;
}

// The order matters to the status line, which names the first kind not yet measured. With apps and
// other done, that is appData, followed by "and 4 more". Swap is not planned here; it turns up in
// a finished breakdown instead.
const QList<Kind> seven {Kind::apps, Kind::appData, Kind::yourFiles, Kind::developer, Kind::toolData, Kind::caches, Kind::other};

// The card's clock: the time now.
QDateTime wallClock()
{
    return QDateTime::currentDateTime();
}

// What the card shows, every text and state a person sees or hears.
QStringList looks(const CapacityCard& card)
{
    // A missing label becomes "-", while a present but empty one becomes "|", so a label that
    // should not exist is told apart from one with no text. The tooltip is part of the string
    // because the Trash detail explains a missing size there.
    const auto text = [](const QLabel* label) {
        return label ? label->text() + QLatin1Char('|') + label->toolTip() : QStringLiteral("-");
    };
    // The entries have a fixed order and the lists are compared as a whole, so two cards match
    // when each position matches. A new accessor on the card belongs here too, or
    // newInputsShowAsANewCard will not notice when it goes stale.
    QStringList seen {text(card.freeLabel()),       text(card.shortfallLabel()), text(card.freshnessLabel()),
                      text(card.measuringNote()),   text(card.trashTitle()),     text(card.trashDetailLabel()),
                      text(card.hiddenNamesLabel())};
    // The class name is included because the clear and the review offer use different button
    // classes. A card that changed the text but kept the wrong kind of button would otherwise look
    // right.
    if (const QAbstractButton* clear = card.clearSafelyButton())
        seen << clear->text() + (clear->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"))
                + QString::fromLatin1(clear->metaObject()->className());
    seen << (card.plainBar() ? card.plainBar()->accessibleName() : QStringLiteral("no plain bar"));
    seen << (card.trashRow() ? card.trashRow()->accessibleName() : QStringLiteral("no Trash row"));
    seen << (card.emptyTrashButton() ? QString::number(card.emptyTrashButton()->isEnabled()) : QStringLiteral("-"));
    // Two digits tell the middle part: "10" for the measuring bar, "01" for the disk map and "00"
    // for neither, in which case the plain bar's entry above says more.
    seen << QString::number(card.measuringBar() != nullptr) + QString::number(card.diskMap() != nullptr);
    // Catches labels no accessor names, such as one left behind by an earlier state. Visibility is
    // asked relative to the card because the cards here are not shown on screen, where isVisible()
    // would be false for all of them. The cast is needed as isVisibleTo takes a non-const widget.
    for (const QLabel* label : card.findChildren<QLabel*>())
        if (label->isVisibleTo(const_cast<CapacityCard*>(&card)))
            seen << label->text();
    return seen;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its rows. The static rules of the card, the view and the bar are checked by direct
// calls, and most of them again through a real widget, so a right rule wired to the wrong label
// fails as well.
class TestCapacityCard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Needed free space: 8 GB on a disk below 80,000,000,010 bytes, a tenth of it from there.
    void diskRuleBoundaries_data()
    {
        // A column's type must match exactly what the rows stream in and what QFETCH names, which
        // is why the figures below are wrapped in quint64.
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint64>("available");
        QTest::addColumn<FreeState>("state");
        QTest::addColumn<QString>("shortfall"); // empty: none
        // One byte short already counts as low, though the shortfall rounds to 0 KB:
        // 50,000,000,000 needed less 49,999,999,999 available is 1 byte. The state must come from
        // the bytes and not from the rounded text.
        QTest::newRow("large disk, a byte under a tenth") << quint64(500'000'000'000) << quint64(49'999'999'999) << FreeState::low
                                                          << QStringLiteral("0 KB below what the system needs free");
        // Having exactly what is needed is fine; the comparison is strict.
        QTest::newRow("large disk, exactly a tenth")
            << quint64(500'000'000'000) << quint64(50'000'000'000) << FreeState::fine << QString();
        // Critical starts below half of what is needed. Here 50 GB is needed, half is 25 GB, and
        // one byte less tips it over; the shortfall of 25,000,000,001 bytes reads as 25 GB.
        QTest::newRow("large disk, a byte under a twentieth")
            << quint64(500'000'000'000) << quint64(24'999'999'999) << FreeState::critical
            << QStringLiteral("25 GB below what the system needs free");
        // A tenth of 64 GB would be 6.4 GB, so the fixed 8 GB applies, and 8 GB free is just
        // enough.
        QTest::newRow("small disk, 8 GB free") << quint64(64'000'000'000) << quint64(8'000'000'000) << FreeState::fine << QString();
        // Exactly half of the 8 GB is still low. The critical limit follows the needed amount and
        // is not a twentieth of the disk, which would be 3.2 GB here.
        QTest::newRow("small disk, 4 GB free") << quint64(64'000'000'000) << quint64(4'000'000'000) << FreeState::low
                                               << QStringLiteral("4 GB below what the system needs free");
        QTest::newRow("small disk, a byte less") << quint64(64'000'000'000) << quint64(3'999'999'999) << FreeState::critical
                                                 << QStringLiteral("4 GB below what the system needs free");
        // The tenth is taken in whole bytes. 80,000,000,010 / 10 is 8,000,000,001, the first size
        // at which it passes 8 GB, so 8,000,000,000 available is one byte short.
        QTest::newRow("80,000,000,010 needs 8,000,000,001") << quint64(80'000'000'010) << quint64(8'000'000'000) << FreeState::low
                                                            << QStringLiteral("0 KB below what the system needs free");
        // 80,000,000,009 / 10 drops its remainder and gives 8,000,000,000, the same as the fixed
        // amount, so nothing is missing.
        QTest::newRow("a byte smaller needs 8 GB")
            << quint64(80'000'000'009) << quint64(8'000'000'000) << FreeState::fine << QString();
    }
    void diskRuleBoundaries()
    {
        QFETCH(quint64, total);
        QFETCH(quint64, available);
        QFETCH(FreeState, state);
        QFETCH(QString, shortfall);
        const VolumeCapacity volume {total, available};
        QCOMPARE(CapacityCard::freeState(volume), state);
        // No shortfall is compared as an empty string, which lets the table say "none" without an
        // optional column.
        QCOMPARE(CapacityCard::shortfallLine(volume).value_or(QString()), shortfall);

        // The same figures now go through a real card, to check that its colour and its shortfall
        // label follow the two static rules.
        CapacityCard card(inputs(total, available), wallClock);
        // Fine has no colour of its own to compare with, so it is marked by a null pointer and
        // checked below as being neither the warning nor the critical colour.
        const PaletteColor* expected = state == FreeState::critical ? &Palette::critical
            : state == FreeState::low                               ? &Palette::warning
                                                                    : nullptr;
        // The colour is read from the label's palette, so the card has to colour the text through
        // WindowText for this check to see it.
        const QColor drawn = card.freeLabel()->palette().color(QPalette::WindowText);
        if (expected)
            QCOMPARE(drawn, expected->in(&card));
        else
            QVERIFY(drawn != Palette::warning.in(&card) && drawn != Palette::critical.in(&card));
        // The label must be absent when nothing is missing, not present and empty.
        QCOMPARE(card.shortfallLabel() != nullptr, !shortfall.isEmpty());
    }

    // The line stands where the needed free space begins, never off the bar.
    void markerFraction_data()
    {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<double>("fraction");
        // A size of 0 would mean a division by zero; the line goes to the end of the bar instead.
        QTest::newRow("no size: at the end") << quint64(0) << 1.0;
        QTest::newRow("a tenth needed") << quint64(1'000'000'000'000) << 0.9;
        // The line stands at 1 less needed over total: 1 - 8/40 is 0.8. For the 1 TB disk above,
        // the tenth applies and gives 0.9.
        QTest::newRow("8 GB of 40 GB") << quint64(40'000'000'000) << 0.8;
        QTest::newRow("exactly the reserve") << quint64(8'000'000'000) << 0.0;
        // Without a floor this would be 1 - 8/5, or -0.6, left of the bar. It is held at 0.
        QTest::newRow("smaller than the reserve") << quint64(5'000'000'000) << 0.0;
    }
    void markerFraction()
    {
        QFETCH(quint64, total);
        QFETCH(double, fraction);
        QCOMPARE(CapacityCard::markerFraction(total), fraction);
    }

    void plainBarParts_data()
    {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint64>("available");
        QTest::addColumn<quint64>("clearable");
        QTest::addColumn<quint64>("other");
        // 100 less 40 available is 60 used; taking away the 10 that clear leaves 50 for the rest.
        QTest::newRow("used less what clears") << quint64(100) << quint64(40) << quint64(10) << quint64(50);
        // Used is 5 and 10 would clear, so the rest would be -5. In unsigned arithmetic that wraps
        // to a huge number, hence the floor at 0.
        QTest::newRow("clearable above used") << quint64(100) << quint64(95) << quint64(10) << quint64(0);
        // Total less available would wrap as well when a volume reports more available than its
        // size; used must then count as 0.
        QTest::newRow("more available than total") << quint64(100) << quint64(120) << quint64(0) << quint64(0);
    }
    void plainBarParts()
    {
        QFETCH(quint64, total);
        QFETCH(quint64, available);
        QFETCH(quint64, clearable);
        QFETCH(quint64, other);
        // The order is the rest first, then what clears. The parentheses round the expected list
        // are needed because the macro would otherwise split it at the comma inside the braces.
        QCOMPARE(CapacityCard::plainBarBytes({total, available}, clearable), (QList<uint64_t> {other, clearable}));
    }

    // Until the disk is measured the plain bar stands for what fills it;
    // while a measure reports progress, the measuring bar; then the disk map,
    // which keeps the category picked on it while the card changes.
    void middlePartFollowsTheMeasure()
    {
        // One card is taken through the whole course of a measure with setInputs, since keeping or
        // replacing its parts between steps is what is tested.
        CapacityCard::Inputs in = inputs(500'000'000'000, 200'000'000'000);
        in.clearableBytes = 4'000'000'000;
        in.isMeasuring = true;
        CapacityCard card(in, wallClock);
        QVERIFY(card.plainBar());
        QCOMPARE(card.measuringNote()->text(), QStringLiteral("Calculating where the space is…"));
        QVERIFY(!card.freshnessLabel());

        // isMeasuring stays true; it is the progress arriving that swaps the plain bar for the
        // measuring bar.
        in.progress = progress({{Kind::apps, 10'000'000'000}}, seven);
        card.setInputs(in);
        QVERIFY(!card.plainBar());
        MeasuringBar* measuring = card.measuringBar();
        // A failed QVERIFY leaves the test function, so the pointer is known not to be null from
        // here on.
        QVERIFY(measuring);
        in.progress = progress({{Kind::apps, 10'000'000'000}, {Kind::caches, 3'000'000'000}}, seven);
        card.setInputs(in);
        QCOMPARE(card.measuringBar(), measuring); // kept, so new segments grow in

        // Both signs of a running measure are taken back together with handing over the breakdown,
        // so the card sees one finished state and not a mix of the two.
        in.progress.reset();
        in.isMeasuring = false;
        in.breakdown = DiskBreakdown {};
        // The time lies 120 seconds back on the same wall clock the card was given, which is what
        // makes the line read 2 minutes.
        in.breakdown->measuredAt = QDateTime::currentDateTime().addSecs(-120);
        in.breakdown->volume = in.volume;
        // A single category makes the legend's first row known: it is swap, the kind expected as
        // selected further down.
        in.breakdown->categories = {DiskBreakdown::Category {Kind::swap, 2'000'000'000, {}, {}}};
        card.setInputs(in);
        QVERIFY(!card.plainBar());
        QVERIFY(!card.measuringNote());
        QCOMPARE(card.freshnessLabel()->text(), QStringLiteral("· Updated 2 minutes ago"));
        DiskMapPanel* map = card.diskMap();
        QVERIFY(map);
        // Picking a legend row is what opens the detail. The detail's button then has to reach the
        // card's own signal, as the spy listens to the card and not to the panel.
        map->map()->legendRows().first()->click();
        QVERIFY(map->detail());
        QSignalSpy asked(&card, &CapacityCard::categoryActionRequested);
        map->detail()->actionButton()->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0][0].value<DiskCategoryAction>(), DiskCategoryAction::spryloNow);

        // This change brings in the Trash row but leaves the breakdown alone. The map must be the
        // same widget afterwards, since a new one would lose the picked category and its open
        // detail.
        in.trashBytes = 5'000'000;
        card.setInputs(in);
        QCOMPARE(card.diskMap(), map);
        QCOMPARE(map->selected(), std::optional(Kind::swap));
        QVERIFY(map->detail());
    }

    // What a category's button asks, done: Apps opens on Installed, the
    // one-click fix comes forward, and without the home folder the way in is
    // the sandbox command, put on the clipboard.
    void categoryActionsAreCarriedOut()
    {
        // perform is static and acts through the navigator it is given, so no panel or window is
        // needed; the callback just counts how often the window is asked for.
        AppNavigator navigator;
        int presented = 0;
        navigator.setPresentWindow([&presented] { ++presented; });
        DiskMapPanel::perform(DiskCategoryAction::openApps, navigator);
        QCOMPARE(navigator.section(), AppSection::apps);
        QCOMPARE(navigator.tab(AppSection::apps), std::optional(SectionTab::appsInstalled));

        DiskMapPanel::perform(DiskCategoryAction::spryloNow, navigator);
        QCOMPARE(navigator.page(), std::optional(AppPage::spryloNow()));
        // The count covers both calls so far: one of the two asks for the window, and does so
        // once.
        QCOMPARE(presented, 1);

        // Emptied first, so text left on the clipboard from before cannot make the check pass.
        QGuiApplication::clipboard()->clear();
        DiskMapPanel::perform(DiskCategoryAction::grantFullDiskAccess, navigator);
        QCOMPARE(QGuiApplication::clipboard()->text(), FullDiskAccessExplanation::grantCommand());
    }

    void trashRowByState_data()
    {
        // trashBytes and measured work together: with no size, measured false means it is still
        // being worked out and true means it could not be read. With a size of 0 and no emptying
        // there is no row at all.
        QTest::addColumn<std::optional<uint64_t>>("trashBytes");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<std::optional<Emptying>>("emptying");
        QTest::addColumn<QString>("title"); // empty: no Trash row
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("buttons");
        using E = std::optional<Emptying>;
        QTest::newRow("measured empty: no row") << std::optional<uint64_t>(0) << true << E() << QString() << QString() << false;
        QTest::newRow("not measured yet") << std::optional<uint64_t>() << false << E() << QStringLiteral("Trash")
                                          << QStringLiteral("Calculating…") << true;
        QTest::newRow("unreadable") << std::optional<uint64_t>() << true << E() << QStringLiteral("Trash")
                                    << QStringLiteral("Size unknown") << true;
        QTest::newRow("holding some") << std::optional<uint64_t>(1'500'000'000) << true << E() << QStringLiteral("Trash")
                                      << QStringLiteral("1.5 GB, still using space until emptied") << true;
        // While emptying runs, its text takes the place of the size although 1.5 GB is still
        // reported, and both buttons go, so a second emptying cannot be asked for from the row.
        QTest::newRow("emptying") << std::optional<uint64_t>(1'500'000'000) << true << E(Emptying {Emptying::Kind::emptying, 0})
                                  << QStringLiteral("Emptying the Trash…")
                                  << QStringLiteral("Sprylo is deleting it. This can take a moment.") << false;
        // The Trash now holds 0 bytes, which would normally remove the row; the emptied state
        // keeps it so the result can be read.
        QTest::newRow("emptied with a gain")
            << std::optional<uint64_t>(0) << true << E(Emptying {Emptying::Kind::emptied, 1'500'000'000})
            << QStringLiteral("Trash emptied") << QStringLiteral("The disk gained 1.5 GB") << false;
        // A gain of 0 is not shown as "gained 0 KB". The free space may lag behind the deletion,
        // so the line says that instead.
        QTest::newRow("emptied, no gain yet")
            << std::optional<uint64_t>(0) << true << E(Emptying {Emptying::Kind::emptied, 0}) << QStringLiteral("Trash emptied")
            << QStringLiteral("The system may take a moment to show the space as free") << false;
        // The other disks' Trash folders were emptied with this one: their gain is told after its own.
        QTest::newRow("emptied, this disk and others gained")
            << std::optional<uint64_t>(0) << true << E(Emptying {Emptying::Kind::emptied, 57'000, 160'000'000})
            << QStringLiteral("Trash emptied") << QStringLiteral("The disk gained 57 KB, and 160 MB on other disks") << false;
        // The last value decides whether the sentence about waiting follows when this disk gained
        // 0. False leaves it out here; true in the next row adds it after the other disks' gain.
        QTest::newRow("emptied, only other disks held something")
            << std::optional<uint64_t>(0) << true << E(Emptying {Emptying::Kind::emptied, 0, 160'000'000, false})
            << QStringLiteral("Trash emptied") << QStringLiteral("Other disks gained 160 MB") << false;
        QTest::newRow("emptied, other disks gained, this one not yet")
            << std::optional<uint64_t>(0) << true << E(Emptying {Emptying::Kind::emptied, 0, 160'000'000, true})
            << QStringLiteral("Trash emptied")
            << QStringLiteral("Other disks gained 160 MB. The system may take a moment to show the space as free") << false;
    }
    void trashRowByState()
    {
        QFETCH(std::optional<uint64_t>, trashBytes);
        QFETCH(bool, measured);
        QFETCH(std::optional<Emptying>, emptying);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, buttons);
        CapacityCard::Inputs in = inputs(500'000'000'000, 200'000'000'000);
        in.trashBytes = trashBytes;
        in.hasMeasuredTrash = measured;
        in.trashEmptying = emptying;
        // A hidden name is set in every row, so whether its label shows depends on the state alone
        // and not on the data.
        in.trashHiddenNames = {QStringLiteral(".a")};
        CapacityCard card(in, wallClock);
        QCOMPARE(card.trashRow() != nullptr, !title.isEmpty());
        // Without a row its labels do not exist, so the checks below would go through null
        // pointers.
        if (title.isEmpty())
            return;
        QCOMPARE(card.trashTitle()->text(), title);
        QCOMPARE(card.trashDetailLabel()->text(), detail);
        QCOMPARE(card.showTrashButton() != nullptr, buttons);
        QCOMPARE(card.hiddenNamesLabel() != nullptr, !emptying.has_value()); // hidden names only while not emptying
        if (buttons)
            QVERIFY(card.emptyTrashButton()->isEnabled()); // also when the size is unknown
        // The tooltip is there in two cases, "Calculating…" and "Size unknown": the size is
        // missing and no emptying has taken over the line.
        QCOMPARE(card.trashDetailLabel()->toolTip().isEmpty(), trashBytes.has_value() || emptying.has_value());
    }

    // "Empty Trash" empties the other disks' Trash too: the row and its
    // button are there whenever any of them holds something, each disk's
    // share told apart; items of no size count as something.
    void trashRowWithOtherDisks_data()
    {
        // Bytes and items are separate columns because either can bring up the row: an empty file
        // has 0 bytes but is still one item to empty.
        QTest::addColumn<quint64>("homeBytes");
        QTest::addColumn<int>("homeItems");
        QTest::addColumn<quint64>("otherBytes");
        QTest::addColumn<int>("otherItems");
        QTest::addColumn<QString>("detail"); // empty: no Trash row
        QTest::newRow("nothing anywhere") << quint64(0) << 0 << quint64(0) << 0 << QString();
        // With nothing on this disk its share is left out, rather than shown as 0 KB ahead of the
        // other disks' 300 KB.
        QTest::newRow("another disk's only") << quint64(0) << 0 << quint64(300'000) << 1
                                             << QStringLiteral("300 KB on other disks, still using space until emptied");
        QTest::newRow("an item of no size elsewhere")
            << quint64(0) << 0 << quint64(0) << 1 << QStringLiteral("0 KB on other disks, still using space until emptied");
        // "on this disk" is said when other disks have a share too. With this disk alone, as in
        // the next row, the bare size is enough.
        QTest::newRow("both") << quint64(1'500'000'000) << 3 << quint64(300'000) << 1
                              << QStringLiteral("1.5 GB on this disk, 300 KB on other disks, still using space until emptied");
        QTest::newRow("an empty file here") << quint64(0) << 1 << quint64(0) << 0
                                            << QStringLiteral("0 KB, still using space until emptied");
    }
    void trashRowWithOtherDisks()
    {
        QFETCH(quint64, homeBytes);
        QFETCH(int, homeItems);
        QFETCH(quint64, otherBytes);
        QFETCH(int, otherItems);
        QFETCH(QString, detail);
        CapacityCard::Inputs in = inputs(500'000'000'000, 200'000'000'000);
        in.trashBytes = homeBytes;
        in.trashItems = homeItems;
        in.otherTrashBytes = otherBytes;
        in.otherTrashItems = otherItems;
        CapacityCard card(in, wallClock);
        QCOMPARE(card.trashRow() != nullptr, !detail.isEmpty());
        if (detail.isEmpty())
            return;
        QCOMPARE(card.trashDetailLabel()->text(), detail);
        // The button must work even when this disk's own Trash is empty, so the click is checked
        // for each row that shows one, and must ask exactly once.
        QSignalSpy asked(&card, &CapacityCard::emptyTrashRequested);
        QVERIFY(card.emptyTrashButton()->isEnabled());
        card.emptyTrashButton()->click();
        QCOMPARE(asked.size(), 1);
    }

    void hiddenNamesLine_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << QStringList {} << QString();
        QTest::newRow("one") << QStringList {QStringLiteral(".cache")}
                             << QStringLiteral("Includes .cache, hidden in your file manager");
        QTest::newRow("two") << QStringList {QStringLiteral(".a"), QStringLiteral(".b")}
                             << QStringLiteral("Includes .a, .b, hidden in your file manager");
        // Two names are spelled out at most. From the third on the line ends in "and more", so its
        // length does not grow with the number of hidden files.
        QTest::newRow("three") << QStringList {QStringLiteral(".a"), QStringLiteral(".b"), QStringLiteral(".c")}
                               << QStringLiteral("Includes .a, .b and more, hidden in your file manager");
        // A name is shown, not obeyed: neither breaks nor turns the sentence round.
        QTest::newRow("override and line feed")
            << QStringList {QStringLiteral(".cv\u202Efdp.exe"), QStringLiteral(".a\nb")}
            << QStringLiteral("Includes .cv⟨U+202E⟩fdp.exe, .a⏎b, hidden in your file manager");
    }
    void hiddenNamesLine()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, line);
        QCOMPARE(CapacityCard::hiddenNamesLine(names).value_or(QString()), line);
    }

    // What clears safely first, else what only needs review; disabled while
    // a scan or a move runs.
    void clearSafelyOffer_data()
    {
        QTest::addColumn<quint64>("ticked");
        QTest::addColumn<quint64>("review");
        QTest::addColumn<bool>("scanning");
        // The phase travels as an int so that -1 can stand for having no run, which the enum
        // itself cannot say.
        QTest::addColumn<int>("phase");     // -1: no run
        QTest::addColumn<QString>("title"); // empty: no button
        QTest::addColumn<bool>("enabled");
        // Both amounts are above 0 here and the ticked one wins; the 5 bytes for review are not
        // mentioned.
        QTest::newRow("clear") << quint64(2'000'000'000) << quint64(5) << false << -1 << QStringLiteral("Clear 2 GB") << true;
        QTest::newRow("review only") << quint64(0) << quint64(840'000'000) << false << -1 << QStringLiteral("Review 840 MB")
                                     << true;
        QTest::newRow("nothing") << quint64(0) << quint64(0) << false << -1 << QString() << false;
        // A single byte is enough for an offer, though it reads as 0 KB. The scan disables the
        // button but does not remove it.
        QTest::newRow("scanning") << quint64(1) << quint64(0) << true << -1 << QStringLiteral("Clear 0 KB") << false;
        QTest::newRow("moving") << quint64(1'000) << quint64(0) << false << int(Run::Phase::Kind::moving)
                                << QStringLiteral("Clear 1 KB") << false;
        // A run that still exists does not block the offer by itself: moving disables it, while
        // moved and emptied leave it enabled.
        QTest::newRow("moved") << quint64(1'000) << quint64(0) << false << int(Run::Phase::Kind::moved)
                               << QStringLiteral("Clear 1 KB") << true;
        QTest::newRow("emptied") << quint64(1'000) << quint64(0) << false << int(Run::Phase::Kind::emptied)
                                 << QStringLiteral("Clear 1 KB") << true;
    }
    void clearSafelyOffer()
    {
        QFETCH(quint64, ticked);
        QFETCH(quint64, review);
        QFETCH(bool, scanning);
        QFETCH(int, phase);
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        std::optional<TrashRunController::Run> run;
        // The run is made just for a real phase, so the -1 rows pass an empty optional and never
        // cast -1 to the enum.
        if (phase >= 0) {
            run = TrashRunController::Run {};
            run->phase.kind = Run::Phase::Kind(phase);
        }
        const auto offer = StorageView::clearSafely(ticked, review, scanning, run);
        QCOMPARE(offer ? offer->title() : QString(), title);
        if (!offer)
            return;
        QCOMPARE(offer->isEnabled, enabled);
        // The computed offer goes into a card unchanged, which ties the view's rule to the button
        // a person sees.
        CapacityCard::Inputs in = inputs(500'000'000'000, 200'000'000'000);
        in.clearSafely = offer;
        CapacityCard card(in, wallClock);
        QCOMPARE(card.clearSafelyButton()->text(), title);
        QCOMPARE(card.clearSafelyButton()->isEnabled(), enabled);
        // A review gets a StandardButton and a clear must not, so the button's class has to change
        // along with the kind of offer.
        QCOMPARE(qobject_cast<StandardButton*>(card.clearSafelyButton()) != nullptr,
                 offer->kind == CapacityCard::ClearSafely::Kind::review);
        QSignalSpy asked(&card, &CapacityCard::clearSafelyRequested);
        // QAbstractButton::click() does nothing on a disabled button, so the disabled rows expect
        // 0 signals.
        card.clearSafelyButton()->click();
        QCOMPARE(asked.count(), enabled ? 1 : 0);
    }

    // A card given new inputs shows what a card made with them shows,
    // whether it changed its figures in place or was made again.
    void newInputsShowAsANewCard()
    {
        // Most states are copies of an earlier one with a few fields changed, so an edit to plain,
        // moving or moreTrash also reaches the states built from it.
        QList<CapacityCard::Inputs> states;
        CapacityCard::Inputs plain = inputs(500'000'000'000, 200'000'000'000);
        plain.clearableBytes = 3'000'000'000;
        plain.clearSafely = CapacityCard::ClearSafely {CapacityCard::ClearSafely::Kind::clear, 3'000'000'000, true};
        states << plain;
        CapacityCard::Inputs moving = plain; // a move under way: figures change, the shape stays
        moving.volume.availableBytes = 201'000'000'000;
        moving.clearableBytes = 2'000'000'000;
        moving.clearSafely = CapacityCard::ClearSafely {CapacityCard::ClearSafely::Kind::clear, 2'000'000'000, false};
        moving.trashBytes = 1'000'000'000;
        moving.trashItems = 40;
        moving.trashHiddenNames = {QStringLiteral(".a")};
        states << moving;
        // Three hidden names move the line to its "and more" form, and the other disk's item makes
        // the detail tell two shares apart.
        CapacityCard::Inputs moreTrash = moving;
        moreTrash.trashBytes = 1'500'000'000;
        moreTrash.trashHiddenNames = {QStringLiteral(".a"), QStringLiteral(".b"), QStringLiteral(".c")};
        moreTrash.otherTrashBytes = 300'000;
        moreTrash.otherTrashItems = 1;
        states << moreTrash;
        CapacityCard::Inputs low = moreTrash; // below what the system needs: another colour, a shortfall line
        low.volume.availableBytes = 20'000'000'000;
        states << low;
        // Both this state and the one before are critical, as 50 GB is needed and half is 25 GB.
        // Between them the shortfall goes from 30 GB to 40 GB, a change of text with the same
        // colour.
        CapacityCard::Inputs lower = low;
        lower.volume.availableBytes = 10'000'000'000;
        states << lower;
        CapacityCard::Inputs review = moreTrash;
        review.clearSafely = CapacityCard::ClearSafely {CapacityCard::ClearSafely::Kind::review, 800'000'000, true};
        states << review;
        CapacityCard::Inputs unknownTrash = review;
        // hasMeasuredTrash is still true from inputs(), so this is a size that could not be read,
        // not one being worked out.
        unknownTrash.trashBytes.reset();
        states << unknownTrash;
        CapacityCard::Inputs emptying = moreTrash;
        emptying.trashEmptying = Emptying {Emptying::Kind::emptying, 0};
        states << emptying;
        CapacityCard::Inputs emptied = emptying;
        emptied.trashEmptying = Emptying {Emptying::Kind::emptied, 1'500'000'000, 300'000};
        states << emptied;
        CapacityCard::Inputs measuring = plain;
        measuring.isMeasuring = true;
        states << measuring;
        CapacityCard::Inputs measured = moreTrash;
        measured.progress = progress({{Kind::apps, 12'000'000'000}}, seven);
        states << measured;
        CapacityCard::Inputs mapped = moreTrash;
        mapped.breakdown = DiskBreakdown {};
        mapped.breakdown->categories = {{Kind::apps, 12'000'000'000, {}, {}}, {Kind::caches, 2'000'000'000, {}, {}}};
        mapped.breakdown->measuredAt = QDateTime::currentDateTime().addSecs(-600);
        states << mapped;
        CapacityCard::Inputs mappedLess = mapped;
        // Index 1 is caches, down from 2 GB to 1 GB. The kinds and their order stay the same, so
        // the map gets new figures without a new legend.
        mappedLess.breakdown->categories[1].bytes = 1'000'000'000;
        mappedLess.volume.availableBytes = 201'000'000'000;
        states << mappedLess;
        // Runs every ordered pair, 13 by 13, including a state to itself. Order counts because
        // leaving a state can fail where entering it works, for example a shortfall label that
        // stays after going from low back to plain.
        for (qsizetype from = 0; from < states.size(); ++from) {
            for (qsizetype to = 0; to < states.size(); ++to) {
                CapacityCard card(states[from], wallClock);
                card.setInputs(states[to]);
                // The fresh card is the measure of what is right, so no expected texts are listed
                // here; the texts themselves are checked by the other tests.
                const CapacityCard fresh(states[to], wallClock);
                // QVERIFY2 is used so the failure names the pair by index and prints both lists;
                // the index is the position in states.
                QVERIFY2(looks(card) == looks(fresh),
                         qPrintable(QStringLiteral("from state %1 to %2: %3 against %4")
                                        .arg(from)
                                        .arg(to)
                                        .arg(looks(card).join(QLatin1Char(';')), looks(fresh).join(QLatin1Char(';')))));
            }
        }
        // Figures that change keep the widgets that show them.
        CapacityCard card(moving, wallClock);
        const TextLabel* free = card.freeLabel();
        const QWidget* trashRow = card.trashRow();
        // Both states have a Trash row and the same available space, so the change lies in figures
        // and text. The pointers were taken before and must be the same after: updating in place,
        // not building again.
        card.setInputs(moreTrash);
        QVERIFY(card.freeLabel() == free);
        QVERIFY(card.trashRow() == trashRow);
    }

    void measuringStatus_data()
    {
        QTest::addColumn<BreakdownController::Progress>("progress");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("sizes");
        // Pending kinds are named by the first in planned order plus a count of the rest: 7
        // pending gives Apps and 6 more. The figures after the dot are measured and planned.
        QTest::newRow("nothing measured yet")
            << progress({}, seven) << QStringLiteral("Calculating Apps and 6 more · 0 of 7") << QString();
        QTest::newRow("two of seven") << progress({{Kind::apps, 12'000'000'000}, {Kind::other, 800'000'000}}, seven)
                                      << QStringLiteral("Calculating App data and 4 more · 2 of 7")
                                      << QStringLiteral("Apps 12 GB  ·  Everything else 800 MB");
        // Six of the seven, leaving out caches, so one kind is pending and the "and more" part
        // must disappear.
        QList<QPair<Kind, uint64_t>> six;
        for (const Kind k : seven)
            if (k != Kind::caches)
                six << QPair<Kind, uint64_t> {k, 1'000'000'000};
        // The expected sizes come from MeasuringBar::sizes itself, so this row checks that the
        // label shows that text; its wording is fixed by the rows with written-out sizes.
        QTest::newRow("one pending") << progress(six, seven) << QStringLiteral("Calculating Caches · 6 of 7")
                                     << MeasuringBar::sizes(progress(six, seven));
        // Nothing is pending but the measure has not finished, so the line speaks of the system
        // and swap, which are not among the planned kinds. An empty plan, below, ends up in the
        // same place.
        QTest::newRow("all measured") << progress({{Kind::apps, 1}}, {Kind::apps})
                                      << QStringLiteral("Adding up the system and swap…") << QStringLiteral("Apps 0 KB");
        QTest::newRow("nothing planned") << progress({}, {}) << QStringLiteral("Adding up the system and swap…") << QString();
    }
    void measuringStatus()
    {
        QFETCH(BreakdownController::Progress, progress);
        QFETCH(QString, status);
        QFETCH(QString, sizes);
        QCOMPARE(MeasuringBar::status(progress), status);
        MeasuringBar bar(progress, 500'000'000'000);
        QCOMPARE(bar.statusLabel()->text(), status);
        // isHidden() tells whether the label was hidden itself, so it works although the bar is
        // never shown.
        QCOMPARE(bar.sizesLabel()->isHidden(), sizes.isEmpty());
        QCOMPARE(bar.sizesLabel()->text(), sizes);
    }

    void measuringSegments()
    {
        const auto p = progress({{Kind::apps, 250'000'000'000}, {Kind::caches, 1'000}}, seven);
        // 1,000 bytes of 500 GB over 400 points would be far less than a thousandth of a point and
        // could not be seen, so the width is raised to 2. Apps, half of the disk, gets 199.
        QCOMPARE(MeasuringBar::segmentWidths(p, 500'000'000'000, 400), (QList<double> {199, 2})); // a tiny one keeps 2 points
        // With no disk size there is nothing to divide by; both widths are 0 and the 2-point
        // minimum does not apply.
        QCOMPARE(MeasuringBar::segmentWidths(p, 0, 400), (QList<double> {0, 0}));
    }

    // What was measured before the bar was made is drawn at once, in its
    // colour (a bar made as a page comes back, or for a preview): only a
    // category that arrives while the bar is shown fades in.
    void measuredCategoriesShowAtOnce()
    {
        MeasuringBar bar(progress({{Kind::apps, 250'000'000'000}}, seven), 500'000'000'000);
        // At 400 wide, apps with 250 of 500 GB fills about the left half, which puts the sampled x
        // of 100 well inside it.
        bar.resize(400, bar.sizeHint().height());
        // grab() paints the bar without showing it and without waiting, so a segment that started
        // a fade here would be caught at its pale beginning.
        const QImage drawn = bar.grab().toImage();
        const QColor apps = diskKindColor(Kind::apps)(Appearance::of(&bar));
        const QColor middle = drawn.pixelColor(100, 9); // inside the apps segment, on the bar's middle line
        // Each channel may be off by 3, which allows for rounding while painting but not for a
        // colour still fading in.
        QVERIFY2(std::abs(middle.red() - apps.red()) <= 3 && std::abs(middle.green() - apps.green()) <= 3
                     && std::abs(middle.blue() - apps.blue()) <= 3,
                 qPrintable(middle.name() + QStringLiteral(" for ") + apps.name()));
    }
};

// Provides main() with the application object that widgets, palettes and the clipboard need. The
// .moc include after it is required because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestCapacityCard)
#include "tst_CapacityCard.moc"
