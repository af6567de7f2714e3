// The cleanup lists of the Clean up tab over an engine of a temporary home:
// the tri-state tick boxes and what a click does to the selection, the boxes
// following a move to the Trash item by item, and the rows' cost lines,
// holders, dividers and opening.
#include "UI/Storage/CleanupSection.h"

#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "UI/Components/StandardButton.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/Storage/RevealButton.h"
#include "UI/Storage/RowButton.h"
#include "UI/Storage/SelectionBox.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;
using State = SelectionBox::State;

namespace {

QUrl url(const char* name)
{
    return QUrl::fromLocalFile(QStringLiteral("/h/") + QLatin1String(name));
}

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

} // namespace

class TestCleanupLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boxStateCountsEveryListedUrl_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QSet<QUrl>>("selection");
        QTest::addColumn<State>("state");
        QTest::newRow("no urls") << QList<QUrl> {} << QSet<QUrl> {url("a")} << State::none;
        QTest::newRow("none ticked") << QList<QUrl> {url("a"), url("b")} << QSet<QUrl> {url("z")} << State::none;
        QTest::newRow("one of three") << QList<QUrl> {url("a"), url("b"), url("c")} << QSet<QUrl> {url("b")} << State::some;
        QTest::newRow("all three") << QList<QUrl> {url("a"), url("b"), url("c")}
                                   << QSet<QUrl> {url("a"), url("b"), url("c"), url("z")} << State::all;
        QTest::newRow("listed twice, ticked") << QList<QUrl> {url("a"), url("a")} << QSet<QUrl> {url("a")} << State::all;
        QTest::newRow("listed twice beside one unticked") << QList<QUrl> {url("a"), url("a"), url("b")}
                                                          << QSet<QUrl> {url("a")} << State::some;
    }
    void boxStateCountsEveryListedUrl()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QSet<QUrl>, selection);
        QFETCH(State, state);
        QCOMPARE(SelectionBox::stateOf(urls, selection), state);
    }

    // A click ticks a partly ticked row fully, unticks a fully ticked one,
    // and never touches other rows' URLs.
    void clickChangesOnlyTheRowsUrls_data()
    {
        QTest::addColumn<QSet<QUrl>>("before");
        QTest::addColumn<QSet<QUrl>>("after");
        const QSet<QUrl> other {url("other")};
        QTest::newRow("none") << other << QSet<QUrl> {url("other"), url("a"), url("b"), url("c")};
        QTest::newRow("some") << QSet<QUrl> {url("other"), url("b")} << QSet<QUrl> {url("other"), url("a"), url("b"), url("c")};
        QTest::newRow("all") << QSet<QUrl> {url("other"), url("a"), url("b"), url("c")} << other;
    }
    void clickChangesOnlyTheRowsUrls()
    {
        QFETCH(QSet<QUrl>, before);
        QFETCH(QSet<QUrl>, after);
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        engine.setSelection(before);
        SelectionBox box({url("a"), url("b"), url("c")}, QStringLiteral("Select Row"), engine);
        QSignalSpy changes(&engine, &StorageEngine::selectionChanged);
        box.click();
        QCOMPARE(engine.selection(), after);
        QCOMPARE(changes.count(), 1); // one change, whatever the number of URLs
        QCOMPARE(box.state(), SelectionBox::stateOf(box.urls(), after)); // the box follows
    }

    void emptyBoxClickChangesNothing()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        engine.setSelection({url("x")});
        SelectionBox box({}, QStringLiteral("Select nothing"), engine);
        QCOMPARE(box.symbolName(), QStringLiteral("square"));
        box.click();
        QCOMPARE(engine.selection(), QSet<QUrl> {url("x")});
    }

    // While a move works through the queue, each row's box shows where its
    // files stand: waiting (disabled, half opacity), moving (a spinner),
    // moved (a check mark); a row the move does not concern keeps its box.
    void boxesFollowAMoveItemByItem()
    {
        test::TestHome home;
        const QString a = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/one/a.bin"), 1'200'000);
        const QString b = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/two/b.bin"), 1'200'000);
        const QString c = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/three/c.bin"), 1'200'000);
        test::StorageTestEngine fixture(home.path(), {test::fixedRule(QStringLiteral("one"), {a}),
                                                      test::fixedRule(QStringLiteral("two"), {b}),
                                                      test::fixedRule(QStringLiteral("three"), {c})});
        QSemaphore gate;
        fixture.options.mover = [&gate](const QString& path) {
            gate.acquire();
            return TrashService::trashRecordingOrigin(path);
        };
        StorageEngine& engine = fixture.make();
        engine.scanCleanupCandidates();
        engine.waitForIdle();
        QCOMPARE(engine.candidates().size(), 3);

        SelectionBox boxA({QUrl::fromLocalFile(a)}, QStringLiteral("Select a"), engine);
        SelectionBox boxB({QUrl::fromLocalFile(b)}, QStringLiteral("Select b"), engine);
        SelectionBox boxC({QUrl::fromLocalFile(c)}, QStringLiteral("Select c"), engine);
        boxA.click();
        boxB.click();
        QCOMPARE(boxA.state(), State::all);

        fixture.moveSelection();
        // Equal sizes: which of the two goes first is the engine's choice.
        QTRY_VERIFY(engine.trashRun() && engine.trashRun()->current);
        SelectionBox* first = *engine.trashRun()->current == QUrl::fromLocalFile(a) ? &boxA : &boxB;
        SelectionBox* second = first == &boxA ? &boxB : &boxA;
        QVERIFY(first->isShowingSpinner());
        QVERIFY(first->symbolName().isEmpty());
        QCOMPARE(second->trashStatus(), StorageEngine::TrashStatus::waiting);
        QVERIFY(!second->isEnabled());
        QCOMPARE(second->drawnOpacity(), 0.5);
        QVERIFY(!boxC.trashStatus());
        QVERIFY(boxC.isEnabled());

        gate.release();
        QTRY_COMPARE(first->trashStatus(), StorageEngine::TrashStatus::moved);
        QVERIFY(!first->isShowingSpinner());
        gate.release();
        QTRY_COMPARE(second->trashStatus(), StorageEngine::TrashStatus::moved);
        engine.waitForIdle();
        QVERIFY(!QFile::exists(a));
        QCOMPARE(boxC.symbolName(), QStringLiteral("square"));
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
        const auto shown = CleanupRow::costLine(c);
        QCOMPARE(shown.value_or(QString()), line);

        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        CleanupRow row(c, fixture.make());
        QCOMPARE(row.costLabel() != nullptr, !line.isEmpty());
        if (row.costLabel()) {
            QCOMPARE(row.costLabel()->text(), line);
            // Read aloud and hovered, the full sentence about clearing this total.
            const QString consequence = CleanupCost::of(c.rule).consequence(2'500'000);
            QCOMPARE(row.costLabel()->accessibleName(), consequence);
            QCOMPARE(row.hoverText(), consequence + QLatin1Char(' ') + c.rule.explanation);
        } else {
            QCOMPARE(row.hoverText(), c.rule.explanation);
        }
    }

    // A rule whose application runs shows who holds it instead of the cost,
    // with its boxes disabled; once the application is gone, the cost and
    // the boxes come back.
    void heldRuleFollowsItsApplication()
    {
        test::TestHome home;
        const QString item = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/editor/cache.bin"), 1'500'000);
        const HoldingApp editor {QStringLiteral("Editor"), QStringLiteral("org.example.Editor")};
        test::StorageTestEngine fixture(home.path(), {test::fixedRule(QStringLiteral("package.go"), {item},
                                                                      CleanupRule::Safety::rebuildsAutomatically, editor)});
        InUseGuard::OpenApp running;
        running.bundleIdentifier = editor.bundleIdentifier;
        running.name = editor.name;
        fixture.running = {running};
        StorageEngine& engine = fixture.make();
        engine.scanCleanupCandidates();
        engine.waitForIdle();
        QCOMPARE(engine.candidates().size(), 1);
        QVERIFY(engine.runningHolders().contains(editor.bundleIdentifier));

        CleanupRow row(engine.candidates().first(), engine);
        row.toggle();
        QVERIFY(row.holder());
        QVERIFY(row.holderLine());
        QVERIFY(!row.costLabel());
        QCOMPARE(row.quitButton()->text(), QStringLiteral("Quit Editor"));
        QVERIFY(row.findChildren<TextLabel*>().constEnd()
                != std::find_if(row.findChildren<TextLabel*>().constBegin(), row.findChildren<TextLabel*>().constEnd(),
                                [](const TextLabel* l) { return l->text() == QStringLiteral("Editor is open"); }));
        QVERIFY(!row.selectionBox()->isEnabled());
        QCOMPARE(row.selectionBox()->drawnOpacity(), 0.35);
        QCOMPARE(row.itemRows().size(), 1);
        QVERIFY(!row.itemRows().first()->selectionBox()->isEnabled());

        fixture.running.clear();
        engine.scanCleanupCandidates(); // a pass refreshes the running holders
        engine.waitForIdle();
        QTRY_VERIFY(!row.holder());
        QVERIFY(!row.holderLine());
        QVERIFY(row.costLabel());
        QVERIFY(row.selectionBox()->isEnabled());
        QCOMPARE(row.selectionBox()->drawnOpacity(), 1.0);
        QTRY_VERIFY(row.itemRows().first()->selectionBox()->isEnabled());
    }

    void sectionShowsTotalDividersAndSelectAllOnlyWhenAsked()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        const QList<CleanupCandidate> three {candidate(QStringLiteral("a"), CleanupRule::Safety::reviewFirst, {3'000'000}),
                                             candidate(QStringLiteral("b"), CleanupRule::Safety::reviewFirst, {2'000'000}),
                                             candidate(QStringLiteral("c"), CleanupRule::Safety::reviewFirst, {1'000'000, 500})};
        CleanupSection section(QStringLiteral("Review before removing"), QStringLiteral("Info"), three, engine, false,
                               QString(), false);
        QCOMPARE(section.rows().size(), 3);
        QCOMPARE(section.dividerCount(), 2); // none after the last row
        QVERIFY(!section.selectAllButton());
        QCOMPARE(section.totalLabel()->text(), QStringLiteral("6 MB"));
        QVERIFY(!section.emptyLabel());

        CleanupSection withSelectAll(QStringLiteral("Not needed anymore"), QString(), {three.first()}, engine, false,
                                     QString(), true);
        QCOMPARE(withSelectAll.dividerCount(), 0);
        QSignalSpy asked(&withSelectAll, &CleanupSection::selectAllRequested);
        withSelectAll.selectAllButton()->click();
        QCOMPARE(asked.count(), 1);
        QVERIFY(engine.selection().isEmpty()); // what it ticks is the page's choice
    }

    void emptySectionSaysWhyAndHidesItsTotal()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        CleanupSection section(QStringLiteral("Caches"), QString(), {}, engine, true,
                               QStringLiteral("No developer caches or package downloads found."), false);
        QCOMPARE(section.emptyLabel()->text(), QStringLiteral("Calculating…"));
        QVERIFY(section.totalLabel()->isHidden());
        section.setScanning(false);
        QCOMPARE(section.emptyLabel()->text(), QStringLiteral("No developer caches or package downloads found."));
    }

    // A row keeps its open state when its rule stays in the list.
    void rowsOpenAndKeepTheirStateAcrossUpdates()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        const CleanupCandidate a = candidate(QStringLiteral("a"), CleanupRule::Safety::reviewFirst, {3'000'000, 1'000});
        const CleanupCandidate b = candidate(QStringLiteral("b"), CleanupRule::Safety::reviewFirst, {2'000'000});
        CleanupSection section(QStringLiteral("S"), QString(), {a, b}, engine, false, QString(), false);
        Appearance::setFor(&section, Appearance(Appearance::Scheme::light, true)); // no animation
        CleanupRow* row = section.rows().first();
        QVERIFY(!row->isExpanded());
        QVERIFY(row->details()->isHidden());
        QCOMPARE(row->summaryButton()->accessibleDescription(), QStringLiteral("Shows what this is and the items found"));
        row->summaryButton()->click();
        QVERIFY(row->isExpanded());
        QVERIFY(!row->details()->isHidden());
        QCOMPARE(row->summaryButton()->accessibleDescription(), QStringLiteral("Hides the details"));
        QCOMPARE(row->itemRows().size(), 2);

        CleanupCandidate smaller = a;
        smaller.items.removeLast();
        section.setCandidates({b, smaller});
        QCOMPARE(section.rows().last(), row);
        QVERIFY(row->isExpanded());
        QCOMPARE(row->itemRows().size(), 1);
        QCOMPARE(section.dividerCount(), 1);
        row->summaryButton()->click();
        QVERIFY(!row->isExpanded());
    }

    void itemRowNamesByLabelElseFileAndRevealsOnHover()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        ReclaimableItem labelled {QUrl::fromLocalFile(home.path() + QStringLiteral("/x/y.bin")), 4'000, QDateTime::currentDateTime().addDays(-3),
                                  QStringLiteral("Old build")};
        ReclaimableItemRow withLabel(labelled, engine, false);
        QCOMPARE(withLabel.name(), QStringLiteral("Old build"));
        QCOMPARE(withLabel.toolTip(), QStringLiteral("~/x/y.bin"));
        QCOMPARE(withLabel.dateLabel()->text(), QStringLiteral("Modified 3 days ago"));
        QCOMPARE(withLabel.selectionBox()->accessibleName(), QStringLiteral("Select Old build"));

        ReclaimableItem plain {QUrl::fromLocalFile(QStringLiteral("/h/cache.db")), 4'000, {}, {}};
        ReclaimableItemRow row(plain, engine, false);
        QCOMPARE(row.name(), QStringLiteral("cache.db"));
        QVERIFY(!row.dateLabel());
        QVERIFY(!row.revealButton()->isShown());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&row, &enter);
        QVERIFY(row.revealButton()->isShown());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&row, &leave);
        QVERIFY(!row.revealButton()->isShown());
    }
};

QTEST_MAIN(TestCleanupLists)
#include "tst_CleanupLists.moc"
