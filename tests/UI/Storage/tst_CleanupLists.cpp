// The cleanup lists of the Clean up tab: the tree of sections, rules and
// items, its ticks in a selection model tied to the engine's selection (the
// tri-state rule boxes, what a tick hands the engine, items leaving after a
// move), long lists laid out elsewhere and swapped in whole, and the rows'
// cost lines, holders, dividers and opening.
#include "UI/Storage/CleanupSection.h"

#include "Core/ByteFormat.h"
#include "Platform/Trash.h"
#include "SizedFiles.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "StorageTestEngine.h"
#include "SwappedFolder.h"
#include "TestHome.h"
#include "UI/Components/Rows/RowTreeView.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/Storage/CleanupListModel.h"
#include "UI/Storage/CleanupRowDelegate.h"
#include "UI/Storage/SelectionLink.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;
using State = SelectionBox::State;
using Section = CleanupListModel::Section;

namespace {

CleanupCandidate candidate(const QString& id, CleanupRule::Safety safety, QList<uint64_t> sizes,
                           std::optional<HoldingApp> heldBy = std::nullopt)
{
    CleanupCandidate c;
    c.rule = test::fixedRule(id, {}, safety, heldBy);
    c.rule.title = QStringLiteral("Title of ") + id;
    c.rule.explanation = QStringLiteral("What ") + id + QStringLiteral(" is.");
    c.rule.symbolName = QStringLiteral("shippingbox");
    for (int i = 0; i < sizes.size(); ++i)
        c.items << ReclaimableItem {QUrl::fromLocalFile(QStringLiteral("/h/%1/%2").arg(id).arg(i)), sizes[i], {}, {}};
    return c;
}

QUrl itemUrl(const char* rule, int item)
{
    return QUrl::fromLocalFile(QStringLiteral("/h/%1/%2").arg(QLatin1String(rule)).arg(item));
}

Section section(const QString& title, QList<CleanupCandidate> candidates, bool scanning = false,
                CleanupListModel::SelectAll selectAll = CleanupListModel::SelectAll::none)
{
    return Section {title, QStringLiteral("Info"), std::move(candidates), scanning, QStringLiteral("Nothing found."), selectAll};
}

QModelIndex rule(const CleanupListModel& model, int section, int row)
{
    return model.index(row, 0, model.index(section, 0));
}

// A rule with more items than are laid out on the spot.
CleanupCandidate longRule(const QString& id)
{
    QList<uint64_t> sizes;
    for (int i = 0; i < 3'000; ++i)
        sizes << 1'000 + uint64_t(i);
    return candidate(id, CleanupRule::Safety::reviewFirst, sizes);
}

CleanupCandidate withoutItems(CleanupCandidate c, int from, int to)
{
    c.items.remove(from, to - from);
    return c;
}

QList<Section> without(QList<Section> sections, const QSet<ItemUrl>& urls)
{
    for (Section& s : sections) {
        for (CleanupCandidate& c : s.candidates)
            c.items.removeIf([&urls](const ReclaimableItem& item) { return urls.contains(item.url); });
        s.candidates.removeIf([](const CleanupCandidate& c) { return c.items.isEmpty(); });
    }
    return sections;
}

// What the sections list, one line a section and one a rule with its
// items' names and what they hold.
QStringList lines(const QList<Section>& sections)
{
    QStringList lines;
    for (const Section& s : sections) {
        lines << s.title;
        for (const CleanupCandidate& c : s.candidates) {
            QStringList names;
            for (const ReclaimableItem& item : c.items)
                names << item.url.fileName();
            lines << c.rule.id + QStringLiteral(" (") + QString::number(c.bytes()) + QStringLiteral("): ") + names.join(u',');
        }
    }
    return lines;
}

// The same of what the model's rows show.
QStringList lines(const CleanupListModel& model)
{
    QStringList lines;
    for (int s = 0; s < model.rowCount(); ++s) {
        const QModelIndex section = model.index(s, 0);
        lines << section.data().toString();
        uint64_t sectionBytes = 0;
        for (int r = 0; r < model.rowCount(section); ++r) {
            const QModelIndex rule = model.index(r, 0, section);
            QStringList names;
            for (int i = 0; i < model.rowCount(rule); ++i)
                names << model.index(i, 0, rule).data(SelectionLink::UrlRole).toUrl().fileName();
            lines << model.rule(rule).id + QStringLiteral(" (") + QString::number(model.bytes(rule)) + QStringLiteral("): ")
                    + names.join(u',');
            sectionBytes += model.bytes(rule);
        }
        if (model.sectionBytes(s) != sectionBytes)
            lines << QStringLiteral("section total %1, its rules %2").arg(model.sectionBytes(s)).arg(sectionBytes);
    }
    return lines;
}

QSet<ItemUrl> itemUrls(const char* rule, std::initializer_list<int> items)
{
    QSet<ItemUrl> urls;
    for (const int i : items)
        urls << itemUrl(rule, i);
    return urls;
}

} // namespace

class TestCleanupLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The tree stays consistent through new sections, opening and holders.
    void modelPassesTheTester()
    {
        StorageModel storage;
        TrashRunController runs(storage, 0);
        CleanupListModel model(runs);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const HoldingApp editor {QStringLiteral("Editor"), QStringLiteral("org.example.Editor")};
        model.setSections({section(QStringLiteral("A"),
                                   {candidate(QStringLiteral("a"), CleanupRule::Safety::reviewFirst, {1, 2, 3}),
                                    candidate(QStringLiteral("b"), CleanupRule::Safety::reviewFirst, {4}, editor)}),
                           section(QStringLiteral("Empty"), {}, true)});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.rowCount(model.index(0, 0)), 2);
        QCOMPARE(model.rowCount(rule(model, 0, 0)), 3);
        QCOMPARE(model.rowCount(model.index(1, 0)), 0);
        QCOMPARE(model.item(model.index(2, 0, rule(model, 0, 0))).url, itemUrl("a", 2));
        QCOMPARE(model.index(2, 0, rule(model, 0, 0)).parent(), rule(model, 0, 0));
        model.setExpanded(rule(model, 0, 0), true);
        model.setRunningHolders({editor.bundleIdentifier});
        QVERIFY(model.isHeld(rule(model, 0, 1)));
        model.setSections({section(QStringLiteral("A"), {candidate(QStringLiteral("a"), CleanupRule::Safety::reviewFirst, {1})})});
        QVERIFY(model.isExpanded(rule(model, 0, 0))); // opening belongs to the rule, through a rescan
    }

    // A rule's box is all, some or none of its items' ticks; a click ticks a
    // partly ticked rule fully and unticks a fully ticked one, in one change of
    // the engine's selection that leaves every other URL alone.
    void ruleBoxFollowsItsItems_data()
    {
        QTest::addColumn<QSet<ItemUrl>>("before");
        QTest::addColumn<State>("state");
        QTest::addColumn<QSet<ItemUrl>>("after");
        const QUrl other = QUrl::fromLocalFile(QStringLiteral("/elsewhere"));
        const QSet<ItemUrl> all {other, itemUrl("a", 0), itemUrl("a", 1), itemUrl("a", 2)};
        QTest::newRow("none") << QSet<ItemUrl> {other} << State::none << all;
        QTest::newRow("some") << QSet<ItemUrl> {other, itemUrl("a", 1)} << State::some << all;
        QTest::newRow("all") << all << State::all << QSet<ItemUrl> {other};
    }
    void ruleBoxFollowsItsItems()
    {
        QFETCH(QSet<ItemUrl>, before);
        QFETCH(State, state);
        QFETCH(QSet<ItemUrl>, after);
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        CleanupListModel model(engine.trashRuns());
        model.setSections({section(QStringLiteral("A"),
                                   {candidate(QStringLiteral("a"), CleanupRule::Safety::reviewFirst, {1, 2, 3}),
                                    candidate(QStringLiteral("b"), CleanupRule::Safety::reviewFirst, {4})})});
        SelectionLink link(engine.parts(), &model);
        engine.cleanupSelection().setSelection(before);
        const QModelIndex a = rule(model, 0, 0);
        QCOMPARE(link.state(a), state);
        QCOMPARE(link.state(rule(model, 0, 1)), State::none);
        QSignalSpy changes(&engine.cleanupSelection(), &CleanupSelection::selectionChanged);
        link.toggle(a);
        QCOMPARE(engine.cleanupSelection().selection(), after);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(link.state(a), state == State::all ? State::none : State::all);
        // An item's own box: one tick, and the rule follows.
        link.toggle(model.index(0, 0, a));
        QCOMPARE(engine.cleanupSelection().selection().contains(itemUrl("a", 0)), state == State::all);
        QCOMPARE(link.state(a), State::some);
    }

    // A rescan or a move that takes an item out of the list leaves the
    // remaining ticks in place; the rule's box counts what is left, and the
    // items the model dropped are not unticked by the lists themselves.
    void itemGoneFromTheModelAfterAMove()
    {
        test::TestHome home;
        const QString a = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/one/a.bin"), 1'200'000);
        const QString b = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/one/b.bin"), 1'100'000);
        const QString c = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/one/c.bin"), 1'000'000);
        test::StorageTestEngine fixture(home.path(), {test::fixedRule(QStringLiteral("one"), {a, b, c})});
        StorageEngine& engine = fixture.make();
        engine.scanCleanupCandidates();
        engine.waitForIdle();
        CleanupListModel model(engine.trashRuns());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        SelectionLink link(engine.parts(), &model);
        auto follow = [&] { model.setSections({section(QStringLiteral("S"), engine.model().candidates())}); };
        connect(&engine.model(), &StorageModel::candidatesChanged, &model, follow);
        follow();
        QCOMPARE(model.rowCount(model.index(0, 0)), 1);
        link.toggle(model.index(0, 0, rule(model, 0, 0))); // a
        link.toggle(model.index(1, 0, rule(model, 0, 0))); // b
        QCOMPARE(link.state(rule(model, 0, 0)), State::some);

        // a leaves the results (what a move does to them): b stays ticked, c
        // unticked, so the rule stays partly ticked.
        engine.model().removeFromResults({QUrl::fromLocalFile(a)});
        QCOMPARE(model.rowCount(rule(model, 0, 0)), 2);
        QCOMPARE(engine.cleanupSelection().selection(), QSet<ItemUrl> {QUrl::fromLocalFile(b)});
        QCOMPARE(link.state(rule(model, 0, 0)), State::some);

        // The real road: b goes to the Trash, and the scan after the move
        // finds a (still on disk) and c again, both unticked.
        fixture.moveSelection();
        QTRY_VERIFY_WITH_TIMEOUT(
            engine.trashRuns().run() && engine.trashRuns().run()->phase.kind == TrashRunController::Run::Phase::Kind::moved, 20000);
        engine.waitForIdle();
        QVERIFY(!QFile::exists(b));
        QTRY_COMPARE(model.rowCount(rule(model, 0, 0)), 2);
        QCOMPARE(model.item(model.index(1, 0, rule(model, 0, 0))).url, QUrl::fromLocalFile(c));
        QVERIFY(engine.cleanupSelection().selection().isEmpty());
        QCOMPARE(link.state(rule(model, 0, 0)), State::none);
        link.toggle(model.index(1, 0, rule(model, 0, 0)));
        QCOMPARE(engine.cleanupSelection().selection(), QSet<ItemUrl> {QUrl::fromLocalFile(c)});
        QCOMPARE(link.state(rule(model, 0, 0)), State::some);
        // A rescan publishing the same items keeps the tick.
        engine.scanCleanupCandidates();
        engine.waitForIdle();
        QCOMPARE(engine.cleanupSelection().selection(), QSet<ItemUrl> {QUrl::fromLocalFile(c)});
        QCOMPARE(link.state(rule(model, 0, 0)), State::some);
    }

    // A tick and a size follow the item a row lists, never its URL: as the
    // run that moves the ticked cache starts, the folder that holds it is
    // exchanged for a link to a look-alike in the home. The run is refused,
    // and the scan after it lists the cache through the link: as the
    // look-alike, where it lies. Once the folder is back, a move takes
    // nothing: the row that carries the look-alike is unticked, says where
    // it is and what it holds, and ticked again, it is what the question is
    // about.
    void aTickFollowsTheItemListed()
    {
        test::TestHome home;
        const test::SwappedFolder swap(home, home.path());
        QVERIFY(swap.isValid());
        home.write(QStringLiteral("deep/swaplink/inner/cache.bin"), QByteArray(2'000'000, 'c'));
        const QString cache = swap.folder + QStringLiteral("/inner");
        const QString lookAlike = swap.outside() + QStringLiteral("/inner");
        const uint64_t lookAlikeBytes = FileTreeWalker::allocatedSize(lookAlike);
        QVERIFY(lookAlikeBytes != FileTreeWalker::allocatedSize(cache));
        test::StorageTestEngine fixture(home.path(), {test::fixedRule(QStringLiteral("cache"), {cache})});
        StorageEngine& engine = fixture.make();
        engine.scanCleanupCandidates();
        engine.waitForIdle();
        CleanupListModel model(engine.trashRuns());
        SelectionLink link(engine.parts(), &model);
        const auto follow = [&] { model.setSections({section(QStringLiteral("S"), engine.model().candidates())}); };
        connect(&engine.model(), &StorageModel::candidatesChanged, &model, follow);
        follow();
        const auto row = [&] { return model.index(0, 0, rule(model, 0, 0)); };
        QCOMPARE(model.item(row()).bytes, FileTreeWalker::allocatedSize(cache));
        link.toggle(row());
        QCOMPARE(link.state(row()), State::all);

        bool swapped = false;
        connect(&engine.trashRuns(), &TrashRunController::runChanged, this, [&] {
            if (!swapped && engine.trashRuns().run())
                swapped = swap.exchange();
        });
        std::optional<bool> ran;
        fixture.moveSelection([&ran](bool r) { ran = r; });
        QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), 30000);
        QVERIFY(swapped);
        QCOMPARE(engine.trashRuns().run()->failedCount, int64_t(1));
        engine.waitForIdle();
        QVERIFY(swap.exchange()); // the folder is back

        ran.reset();
        fixture.moveSelection([&ran](bool r) { ran = r; });
        QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), 30000);
        engine.waitForIdle();
        QVERIFY(QFile::exists(lookAlike + QStringLiteral("/big.bin")));
        QVERIFY(QFile::exists(cache + QStringLiteral("/cache.bin")));
        const QDir trashed(Trash::homeTrash() + QStringLiteral("/files"));
        QVERIFY(!trashed.exists() || trashed.isEmpty());
        QCOMPARE(ran, std::optional(false));

        // Listed through the link, the row is the look-alike's, by its own place.
        QCOMPARE(model.item(row()).url, QUrl::fromLocalFile(QFileInfo(lookAlike).canonicalFilePath()));
        QCOMPARE(link.state(row()), State::none);
        QCOMPARE(model.item(row()).bytes, lookAlikeBytes);
        QCOMPARE(CleanupListModel::place(model.item(row())), QFileInfo(lookAlike).canonicalFilePath());
        link.toggle(row());
        const auto plan = engine.prepareMoveSelection();
        QVERIFY(plan);
        QCOMPARE(plan->bytes, lookAlikeBytes);
        QCOMPARE(plan->items.size(), 1);
        QCOMPARE(plan->items.first().listed, model.item(row()).listed);
    }

    void costLineByRuleAndCost_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("safety");
        QTest::addColumn<QString>("line"); // empty: none
        const QString nbsp(QChar(0x00A0));
        const QString goShort = CleanupCost::of(test::fixedRule(QStringLiteral("package.go"), {})).shortText;
        const QString brewShort = CleanupCost::of(test::fixedRule(QStringLiteral("package.homebrew"), {})).shortText;
        QTest::newRow("not needed: its short text") << QStringLiteral("package.homebrew") << 0 << brewShort;
        QTest::newRow("made again: its short text") << QStringLiteral("package.go") << 0 << goShort;
        QTest::newRow("packages: the total, kept whole")
            << QStringLiteral("package.npm") << 0 << QStringLiteral("Downloads up to 2.5") + nbsp + QStringLiteral("MB again");
        QTest::newRow("device software") << QStringLiteral("device.update-files") << 0
                                         << QStringLiteral("Downloads again to restore a device");
        QTest::newRow("review first: none") << QStringLiteral("package.npm") << 1 << QString();
        QTest::newRow("refills with use: none") << QStringLiteral("package.npm") << 2 << QString();
    }
    void costLineByRuleAndCost()
    {
        QFETCH(QString, id);
        QFETCH(int, safety);
        QFETCH(QString, line);
        QVERIFY(!CleanupCost::of(test::fixedRule(QStringLiteral("package.go"), {})).shortText.isEmpty());
        const CleanupCandidate c = candidate(id, CleanupRule::Safety(safety), {2'000'000, 500'000});
        QCOMPARE(CleanupListModel::costLine(c.rule, c.bytes()).value_or(QString()), line);
        // Read aloud, the row says the full sentence about clearing this total.
        StorageModel storage;
        TrashRunController runs(storage, 0);
        CleanupListModel model(runs);
        model.setSections({section(QStringLiteral("S"), {c})});
        const QString spoken = rule(model, 0, 0).data(Qt::AccessibleTextRole).toString();
        QCOMPARE(spoken.contains(CleanupCost::of(c.rule).consequence(2'500'000)), !line.isEmpty());
        if (!line.isEmpty())
            QCOMPARE(CleanupListModel::hoverText(c.rule, c.bytes()),
                     CleanupCost::of(c.rule).consequence(2'500'000) + QLatin1Char(' ') + c.rule.explanation);
        else
            QCOMPARE(CleanupListModel::hoverText(c.rule, c.bytes()), c.rule.explanation);
    }

    // A rule whose application runs shows who holds it, with a quit button,
    // instead of the cost, and its boxes take no ticks; once the application
    // is gone the cost and the boxes come back.
    void heldRuleFollowsItsApplication()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        const HoldingApp editor {QStringLiteral("Editor"), QStringLiteral("org.example.Editor")};
        CleanupListModel model(engine.trashRuns());
        model.setSections(
            {section(QStringLiteral("S"),
                     {candidate(QStringLiteral("package.go"), CleanupRule::Safety::rebuildsAutomatically, {1'000}, editor)})});
        SelectionLink link(engine.parts(), &model);
        CleanupSection card(model, 0, link, engine.parts());
        const QModelIndex go = rule(model, 0, 0);
        const QModelIndex item = model.index(0, 0, go);
        CleanupRowDelegate& delegate = *card.delegate();

        model.setRunningHolders({editor.bundleIdentifier});
        QCOMPARE(model.holder(go), std::optional<HoldingApp>(editor));
        QVERIFY(!delegate.layout(go, QRect(0, 0, 600, 60)).quit.isNull());
        QVERIFY(go.data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral(", Editor is open")));
        QVERIFY(!(go.flags() & Qt::ItemIsUserCheckable));
        QVERIFY(!(item.flags() & Qt::ItemIsUserCheckable));
        card.tick(go);
        card.tick(item);
        QVERIFY(engine.cleanupSelection().selection().isEmpty());
        QMenu* menu = card.makeContextMenu(go);
        QVERIFY(std::any_of(menu->actions().cbegin(), menu->actions().cend(),
                            [](const QAction* a) { return a->text() == QStringLiteral("Quit Editor"); }));
        delete menu;

        model.setRunningHolders({});
        QVERIFY(!model.holder(go));
        QVERIFY(delegate.layout(go, QRect(0, 0, 600, 60)).quit.isNull());
        card.tick(go);
        QCOMPARE(engine.cleanupSelection().selection(), QSet<ItemUrl> {itemUrl("package.go", 0)});
    }

    // The header's total and "Select all", the empty line while scanning and
    // after, and a divider under every rule but the last.
    void sectionHeaderEmptyLineAndDividers()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        const QList<CleanupCandidate> three {candidate(QStringLiteral("a"), CleanupRule::Safety::reviewFirst, {3'000'000}),
                                             candidate(QStringLiteral("b"), CleanupRule::Safety::reviewFirst, {2'000'000}),
                                             candidate(QStringLiteral("c"), CleanupRule::Safety::reviewFirst, {1'000'000, 500})};
        CleanupListModel model(engine.trashRuns());
        model.setSections({section(QStringLiteral("Review"), three),
                           section(QStringLiteral("Not needed"), {three.first()}, false, CleanupListModel::SelectAll::notNeeded),
                           section(QStringLiteral("Caches"), {}, true)});
        SelectionLink link(engine.parts(), &model);
        CleanupSection review(model, 0, link, engine.parts());
        QVERIFY(!review.selectAllButton());
        QCOMPARE(review.totalLabel()->text(), QStringLiteral("6 MB"));
        QVERIFY(!review.emptyLabel());
        for (int r = 0; r < 3; ++r)
            QCOMPARE(review.delegate()->layout(rule(model, 0, r), QRect(0, 0, 600, 60)).divider.isNull(), r == 2);

        CleanupSection withSelectAll(model, 1, link, engine.parts());
        QSignalSpy asked(&withSelectAll, &CleanupSection::selectAllRequested);
        withSelectAll.selectAllButton()->click();
        QCOMPARE(asked.count(), 1);
        QVERIFY(engine.cleanupSelection().selection().isEmpty()); // what it ticks is the page's choice

        CleanupSection caches(model, 2, link, engine.parts());
        QCOMPARE(caches.emptyLabel()->text(), QStringLiteral("Calculating…"));
        QVERIFY(caches.totalLabel()->isHidden());
        QVERIFY(caches.list()->isHidden());
        model.setSections({section(QStringLiteral("Review"), three),
                           section(QStringLiteral("Not needed"), {three.first()}, false, CleanupListModel::SelectAll::notNeeded),
                           section(QStringLiteral("Caches"), {}, false)});
        QCOMPARE(caches.emptyLabel()->text(), QStringLiteral("Nothing found."));
    }

    // Opening a rule shows its explanation and items under it; a rescan that
    // changes its items and its place keeps it open.
    void rulesOpenAndStayOpenAcrossUpdates()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        const CleanupCandidate a = candidate(QStringLiteral("a"), CleanupRule::Safety::reviewFirst, {3'000'000, 1'000});
        const CleanupCandidate b = candidate(QStringLiteral("b"), CleanupRule::Safety::reviewFirst, {2'000'000});
        CleanupListModel model(engine.trashRuns());
        model.setSections({section(QStringLiteral("S"), {a, b})});
        SelectionLink link(engine.parts(), &model);
        CleanupSection card(model, 0, link, engine.parts());
        card.resize(700, 600);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const QModelIndex first = rule(model, 0, 0);
        const int closedHeight = card.delegate()->rowHeight(first, 600);
        QCOMPARE(first.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Shows what this is and the items found"));
        const int listHeight = card.list()->sizeHint().height();
        card.toggleExpanded(first);
        QVERIFY(model.isExpanded(first));
        QVERIFY(card.list()->isExpanded(first));
        QVERIFY(card.delegate()->rowHeight(first, 600) > closedHeight);        // the explanation
        QVERIFY(card.list()->sizeHint().height() > listHeight);                // and the two items
        QTRY_COMPARE(card.list()->height(), card.list()->sizeHint().height()); // the page grows, not the list
        QCOMPARE(first.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Hides the details"));

        CleanupCandidate smaller = a;
        smaller.items.removeLast();
        model.setSections({section(QStringLiteral("S"), {b, smaller})});
        const QModelIndex moved = rule(model, 0, 1);
        QCOMPARE(model.rule(moved).id, QStringLiteral("a"));
        QVERIFY(card.list()->isExpanded(moved));
        QCOMPARE(model.rowCount(moved), 1);
        card.open(moved); // Return on a rule closes it again
        QVERIFY(!model.isExpanded(moved));
        QVERIFY(!card.list()->isExpanded(moved));
    }

    // Long lists are compared and laid out elsewhere: the rows shown stay as
    // they are until the new layout comes in whole with one reset, or, when
    // the new sections only lack some items, just those rows go. Items that
    // leave while it is laid out leave the new layout too; when that would
    // leave a section without rules, the lists are laid out once more.
    void longListsComeInWhole_data()
    {
        QTest::addColumn<QList<Section>>("before");
        QTest::addColumn<QSet<ItemUrl>>("leftBefore");
        QTest::addColumn<QList<Section>>("next");
        QTest::addColumn<QSet<ItemUrl>>("leftMeanwhile");
        QTest::addColumn<int>("resets");
        QTest::addColumn<bool>("rowsStay"); // no row goes once the next sections are given, but those that left meanwhile
        const auto review = CleanupRule::Safety::reviewFirst;
        const CleanupCandidate a = longRule(QStringLiteral("a"));
        const CleanupCandidate b = candidate(QStringLiteral("b"), review, {5, 6});
        const CleanupCandidate c = candidate(QStringLiteral("c"), review, {7});
        const CleanupCandidate d = candidate(QStringLiteral("d"), review, {8});
        const Section one = section(QStringLiteral("One"), {a, b});
        const auto lacking = [](const CleanupCandidate& c, int from, int to) { return withoutItems(c, from, to); };
        QTest::newRow("a new rule") << QList<Section> {section(QStringLiteral("One"), {a})} << QSet<ItemUrl> {}
                                    << QList<Section> {one} << QSet<ItemUrl> {} << 1 << true;
        QTest::newRow("the same") << QList<Section> {one} << QSet<ItemUrl> {} << QList<Section> {one} << QSet<ItemUrl> {} << 0
                                  << true;
        QTest::newRow("some items less") << QList<Section> {one} << QSet<ItemUrl> {}
                                         << QList<Section> {section(QStringLiteral("One"), {lacking(a, 10, 20), b})}
                                         << QSet<ItemUrl> {} << 0 << false;
        QTest::newRow("what left already, a scan after a move")
            << QList<Section> {one} << itemUrls("a", {5, 6, 7, 8, 9, 2'999})
            << QList<Section> {section(QStringLiteral("One"), {lacking(lacking(a, 2'999, 3'000), 5, 10), b})} << QSet<ItemUrl> {}
            << 0 << true;
        QTest::newRow("an item that left comes back")
            << QList<Section> {one} << itemUrls("a", {5}) << QList<Section> {one} << QSet<ItemUrl> {} << 1 << true;
        QTest::newRow("an item leaves while a new rule is laid out")
            << QList<Section> {section(QStringLiteral("One"), {a})} << QSet<ItemUrl> {} << QList<Section> {one}
            << itemUrls("a", {7}) << 1 << true;
        QTest::newRow("an item leaves while fewer items are compared")
            << QList<Section> {one} << QSet<ItemUrl> {}
            << QList<Section> {section(QStringLiteral("One"), {lacking(a, 10, 20), b})} << itemUrls("a", {7}) << 0 << false;
        QTest::newRow("a rule leaves while the new layout would keep it alone in its section")
            << QList<Section> {one, section(QStringLiteral("Two"), {c, d})} << QSet<ItemUrl> {}
            << QList<Section> {section(QStringLiteral("One"), {a, b, c}), section(QStringLiteral("Two"), {d})}
            << itemUrls("d", {0}) << 2 << true;
        QTest::newRow("a rule leaves while its section loses the other")
            << QList<Section> {one, section(QStringLiteral("Two"), {c, d})} << QSet<ItemUrl> {}
            << QList<Section> {one, section(QStringLiteral("Two"), {c})} << itemUrls("c", {0}) << 1 << true;
    }
    void longListsComeInWhole()
    {
        QFETCH(QList<Section>, before);
        QFETCH(QSet<ItemUrl>, leftBefore);
        QFETCH(QList<Section>, next);
        QFETCH(QSet<ItemUrl>, leftMeanwhile);
        QFETCH(int, resets);
        QFETCH(bool, rowsStay);
        StorageModel storage;
        TrashRunController runs(storage, 0);
        CleanupListModel model(runs);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSections(before);
        model.waitForLayout();
        if (!leftBefore.isEmpty())
            QVERIFY(model.removeItems(QSet<ItemUrl>(leftBefore.cbegin(), leftBefore.cend())));
        QCOMPARE(lines(model), lines(without(before, leftBefore)));

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        const QStringList shown = lines(model);
        model.setSections(next);
        QVERIFY(model.isLayingOut());
        QCOMPARE(lines(model), shown);
        if (!leftMeanwhile.isEmpty()) {
            QVERIFY(model.removeItems(QSet<ItemUrl>(leftMeanwhile.cbegin(), leftMeanwhile.cend())));
            QCOMPARE(lines(model), lines(without(without(before, leftBefore), leftMeanwhile)));
        }
        const qsizetype removedMeanwhile = removed.count();
        model.waitForLayout();
        QCOMPARE(lines(model), lines(without(next, leftMeanwhile)));
        QCOMPARE(reset.count(), resets);
        if (rowsStay && resets == 0)
            QCOMPARE(removed.count(), removedMeanwhile);
        else if (!rowsStay)
            QVERIFY(removed.count() > removedMeanwhile);
    }

    // A later request supersedes one still being laid out, long or short:
    // only the last comes in.
    void laterSectionsSupersedeEarlierOnes()
    {
        StorageModel storage;
        TrashRunController runs(storage, 0);
        CleanupListModel model(runs);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        const QList<Section> first {section(QStringLiteral("A"), {longRule(QStringLiteral("a"))})};
        const QList<Section> second {section(QStringLiteral("B"), {longRule(QStringLiteral("b"))})};
        model.setSections(first);
        model.setSections(second);
        model.waitForLayout();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(lines(model), lines(second));

        // A short list is laid out on the spot, superseding a long one under way.
        const auto shortList = [](const char* id) {
            const QString name = QLatin1String(id);
            return QList<Section> {section(name, {candidate(name, CleanupRule::Safety::reviewFirst, {1})})};
        };
        model.setSections(shortList("c"));
        model.waitForLayout(); // compared with the long list shown, elsewhere
        model.setSections(first);
        model.setSections(shortList("d"));
        QVERIFY(!model.isLayingOut());
        QCOMPARE(lines(model), lines(shortList("d")));
        model.waitForLayout();
        QCOMPARE(reset.count(), 3);
        QCOMPARE(lines(model), lines(shortList("d")));
    }

    // Items leave with every row that lists them, and their rules' and
    // sections' totals follow.
    void itemsLeaveEveryRowTheyHave()
    {
        StorageModel storage;
        TrashRunController runs(storage, 0);
        CleanupListModel model(runs);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        CleanupCandidate a = candidate(QStringLiteral("a"), CleanupRule::Safety::reviewFirst, {1, 2, 3});
        CleanupCandidate b = candidate(QStringLiteral("b"), CleanupRule::Safety::reviewFirst, {10, 20});
        b.items << a.items.at(1); // a file both rules list
        model.setSections({section(QStringLiteral("S"), {a, b})});
        QVERIFY(model.removeItems({itemUrl("a", 1), itemUrl("b", 0)}));
        QCOMPARE(lines(model), (QStringList {QStringLiteral("S"), QStringLiteral("a (4): 0,2"), QStringLiteral("b (20): 1")}));
        QCOMPARE(model.sectionBytes(0), uint64_t(24));
        QVERIFY(rule(model, 0, 1).data(Qt::AccessibleTextRole).toString().contains(ByteFormat::diskBytes(20)));
    }

    // The ticks come back once after a reset, however many lists show the
    // model, a list made while the reset is announced (as the page makes a
    // card for a new section) included.
    void ticksComeBackOnceAfterAReset()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        const auto review = CleanupRule::Safety::reviewFirst;
        CleanupListModel model(engine.trashRuns());
        model.setSections({section(QStringLiteral("A"), {candidate(QStringLiteral("a"), review, {1, 2})}),
                           section(QStringLiteral("B"), {candidate(QStringLiteral("b"), review, {3})})});
        SelectionLink link(engine.parts(), &model);
        std::unique_ptr<CleanupSection> third;
        connect(&model, &QAbstractItemModel::modelReset, &model,
                [&] { third = std::make_unique<CleanupSection>(model, 2, link, engine.parts()); });
        CleanupSection first(model, 0, link, engine.parts());
        CleanupSection second(model, 1, link, engine.parts());
        engine.cleanupSelection().setSelection({itemUrl("a", 1), itemUrl("b", 0)});
        QSignalSpy ticked(link.selectionModel(), &QItemSelectionModel::selectionChanged);
        model.setSections({section(QStringLiteral("A"), {candidate(QStringLiteral("a"), review, {1, 2})}),
                           section(QStringLiteral("B"), {candidate(QStringLiteral("b"), review, {3})}),
                           section(QStringLiteral("C"), {candidate(QStringLiteral("c"), review, {4})})});
        QVERIFY(third);
        QCOMPARE(ticked.count(), 1);
        QCOMPARE(link.state(rule(model, 0, 0)), State::some);
        QVERIFY(link.selectionModel()->isSelected(model.index(1, 0, rule(model, 0, 0))));
        QCOMPARE(link.state(rule(model, 1, 0)), State::all);
        QCOMPARE(link.state(rule(model, 2, 0)), State::none);
    }

    void itemNamesByLabelElseFile()
    {
        const ReclaimableItem labelled {QUrl::fromLocalFile(QStringLiteral("/h/x/y.bin")), 4'000, {}, QStringLiteral("Old build")};
        const ReclaimableItem plain {QUrl::fromLocalFile(QStringLiteral("/h/cache.db")), 4'000, {}, {}};
        QCOMPARE(CleanupListModel::name(labelled), QStringLiteral("Old build"));
        QCOMPARE(CleanupListModel::name(plain), QStringLiteral("cache.db"));
    }
};

QTEST_MAIN(TestCleanupLists)
#include "tst_CleanupLists.moc"
