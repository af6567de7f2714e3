// The rows of the file lists as a move to the Trash goes: each list answers
// how a row's files stand under TrashStatusRole and announces
// just the rows the move changed; the shown lists draw those rows again and
// take no tick on a row while the move concerns it.
#include "UI/Storage/TrashStatusRole.h"

#include "FakeClock.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Rows/RowTreeView.h"
#include "UI/Storage/CleanupListModel.h"
#include "UI/Storage/CleanupRowDelegate.h"
#include "UI/Storage/CleanupSection.h"
#include "UI/Storage/DuplicatesModel.h"
#include "UI/Storage/DuplicatesSection.h"
#include "UI/Storage/FileRowDelegate.h"
#include "UI/Storage/LargeFilesCard.h"
#include "UI/Storage/LargeFilesModel.h"
#include "UI/Storage/SelectionLink.h"

#include <QAbstractItemModelTester>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using namespace sprylo;
using Status = TrashRunController::Status;
using EventKind = TrashService::Event::Kind;

namespace {

enum class List { cleanup, largeFiles, duplicates };

QUrl fileUrl(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/h/") + name);
}

ReclaimableItem item(const QString& name)
{
    return ReclaimableItem {fileUrl(name), 1'000, {}, {}};
}

LargeFile largeFile(const QString& name)
{
    return LargeFile {fileUrl(name), 2'000'000'000, QDateTime::currentDateTime(), {}};
}

CleanupCandidate candidate(const QString& id, const QList<ReclaimableItem>& items)
{
    CleanupCandidate c;
    c.rule = test::fixedRule(id, {}, CleanupRule::Safety::reviewFirst);
    c.rule.title = id;
    c.items = items;
    return c;
}

CleanupListModel::Section section(const QList<CleanupCandidate>& candidates)
{
    return {QStringLiteral("Review"),         QStringLiteral("Info"),           candidates, false,
            QStringLiteral("Nothing found."), CleanupListModel::SelectAll::none};
}

TrashService::Event trashEvent(EventKind kind, const QString& name)
{
    return TrashService::Event {kind, item(name), {}, kind == EventKind::moved ? 1'000u : 0u};
}

QString text(std::optional<Status> status)
{
    if (!status)
        return QStringLiteral("none");
    switch (*status) {
    case Status::waiting: return QStringLiteral("waiting");
    case Status::moving: return QStringLiteral("moving");
    case Status::moved: return QStringLiteral("moved");
    }
    return {};
}

// One of the lists over the files a, b and c, with its rows by name.
struct Rows {
    test::FakeClock clock;
    std::unique_ptr<QAbstractItemModel> model;
    QHash<QString, QPersistentModelIndex> rows;

    Rows(List list, const TrashRunController& runs)
    {
        switch (list) {
        case List::cleanup: {
            auto* cleanup = new CleanupListModel(runs);
            model.reset(cleanup);
            cleanup->setSections({section({candidate(QStringLiteral("ab"), {item(QStringLiteral("a")), item(QStringLiteral("b"))}),
                                           candidate(QStringLiteral("c"), {item(QStringLiteral("c"))})})});
            const QModelIndex ab = cleanup->index(0, 0, cleanup->index(0, 0));
            const QModelIndex c = cleanup->index(1, 0, cleanup->index(0, 0));
            rows = {{QStringLiteral("section"), cleanup->index(0, 0)},
                    {QStringLiteral("rule ab"), ab},
                    {QStringLiteral("a"), cleanup->index(0, 0, ab)},
                    {QStringLiteral("b"), cleanup->index(1, 0, ab)},
                    {QStringLiteral("rule c"), c},
                    {QStringLiteral("c"), cleanup->index(0, 0, c)}};
            break;
        }
        case List::largeFiles: {
            auto* files = new LargeFilesModel(runs, clock);
            model.reset(files);
            files->setFiles({largeFile(QStringLiteral("a")), largeFile(QStringLiteral("b")), largeFile(QStringLiteral("c"))}, true);
            rows = {{QStringLiteral("a"), files->index(0)},
                    {QStringLiteral("b"), files->index(1)},
                    {QStringLiteral("c"), files->index(2)}};
            break;
        }
        case List::duplicates: {
            auto* copies = new DuplicatesModel(runs);
            model.reset(copies);
            copies->setGroups({DuplicateGroup {{largeFile(QStringLiteral("kept")), largeFile(QStringLiteral("a")),
                                                largeFile(QStringLiteral("b")), largeFile(QStringLiteral("c"))},
                                               6'000'000'000}});
            rows = {{QStringLiteral("kept"), copies->index(0)},
                    {QStringLiteral("a"), copies->index(1)},
                    {QStringLiteral("b"), copies->index(2)},
                    {QStringLiteral("c"), copies->index(3)}};
            break;
        }
        }
    }

    // "name status" for every row with a status, sorted.
    QStringList statuses() const
    {
        QStringList list;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            if (const auto status = trashStatus(*it))
                list << it.key() + QLatin1Char(' ') + text(status);
        list.sort();
        return list;
    }

    // The names of the rows the signals announced, sorted; every announcement is of the status alone.
    QStringList announced(const QSignalSpy& spy) const
    {
        QStringList names;
        for (const QList<QVariant>& signal : spy) {
            if (signal.at(2).value<QList<int>>() != QList<int> {TrashStatusRole})
                return {QStringLiteral("a change of more than the status")};
            const QModelIndex top = signal.at(0).value<QModelIndex>();
            const QModelIndex bottom = signal.at(1).value<QModelIndex>();
            for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                if (it->parent() == top.parent() && it->row() >= top.row() && it->row() <= bottom.row())
                    names << it.key();
        }
        names.sort();
        return names;
    }
};

// Notes the status a row had each time a paint of the list covered it.
class PaintedStatus : public QObject {
public:
    PaintedStatus(QAbstractItemView* view, const QPersistentModelIndex& row)
        : m_view(view)
        , m_row(row)
    {
        view->viewport()->installEventFilter(this);
    }

    QList<std::optional<Status>> painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->region().intersects(m_view->visualRect(m_row)))
            painted << trashStatus(m_row);
        return false;
    }

private:
    QAbstractItemView* m_view;
    QPersistentModelIndex m_row;
};

} // namespace

class TestTrashStatusRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Through a move of a and b, each row answers how its files stand (a
    // rule as its items together, a kept copy never) and each list announces
    // the rows whose status changed, and no others.
    void rowsAnswerAndAnnounceTheMove_data()
    {
        QTest::addColumn<int>("list");
        QTest::newRow("cleanup rules and items") << int(List::cleanup);
        QTest::newRow("large files") << int(List::largeFiles);
        QTest::newRow("exact copies") << int(List::duplicates);
    }
    void rowsAnswerAndAnnounceTheMove()
    {
        QFETCH(int, list);
        StorageModel storage;
        TrashRunController runs(storage, 600'000); // moved rows stay listed
        const Rows rows(List(list), runs);
        QAbstractItemModelTester tester(rows.model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy spy(rows.model.get(), &QAbstractItemModel::dataChanged);

        struct Step {
            const char* what;
            std::function<void()> act;
            QStringList statuses;
            QStringList announced;
        };
        const Step steps[] = {
            {"a and b wait",
             [&] {
                 runs.begin({item(QStringLiteral("a")), item(QStringLiteral("b"))});
             },
             {"a waiting", "b waiting", "rule ab waiting"},
             {"a", "b", "rule ab"}},
            {"a moves",
             [&] { runs.record(trashEvent(EventKind::started, QStringLiteral("a"))); },
             {"a moving", "b waiting", "rule ab moving"},
             {"a", "rule ab"}},
            {"a moved, b moves",
             [&] {
                 runs.record(trashEvent(EventKind::moved, QStringLiteral("a")));
                 runs.record(trashEvent(EventKind::started, QStringLiteral("b")));
             },
             {"a moved", "b moving", "rule ab moving"},
             {"a", "b"}},
            {"the move ends before b",
             [&] {
                 runs.finish({1, 1'000, {}, true});
             },
             {"a moved"},
             {"b", "rule ab"}},
            {"the run is dismissed", [&] { runs.dismiss(); }, {}, {"a"}},
        };
        QVERIFY(rows.statuses().isEmpty());
        for (const Step& step : steps) {
            spy.clear();
            step.act();
            QStringList statuses = step.statuses;
            statuses.removeIf([&rows](const QString& s) { return !rows.rows.contains(s.left(s.lastIndexOf(QLatin1Char(' ')))); });
            QStringList announced = step.announced;
            announced.removeIf([&rows](const QString& name) { return !rows.rows.contains(name); });
            QVERIFY2(rows.statuses() == statuses,
                     qPrintable(QLatin1String(step.what) + QStringLiteral(": ") + rows.statuses().join(QStringLiteral(", "))));
            QVERIFY2(rows.announced(spy) == announced,
                     qPrintable(QLatin1String(step.what) + QStringLiteral(": ") + rows.announced(spy).join(QStringLiteral(", "))));
        }
    }

    // A quick item's start is told with its move, in one event: every list
    // shows and announces it as it does a start and a move told apart.
    void startToldWithTheMoveStandsAsBoth_data() { rowsAnswerAndAnnounceTheMove_data(); }
    void startToldWithTheMoveStandsAsBoth()
    {
        QFETCH(int, list);
        const auto after = [list](const QList<TrashService::Event>& events) {
            StorageModel storage;
            TrashRunController runs(storage, 600'000);
            const Rows rows(List(list), runs);
            QSignalSpy spy(rows.model.get(), &QAbstractItemModel::dataChanged);
            runs.begin({item(QStringLiteral("a")), item(QStringLiteral("b"))});
            spy.clear();
            runs.record(events);
            return QPair<QStringList, QStringList>(rows.statuses(), rows.announced(spy));
        };
        TrashService::Event both = trashEvent(EventKind::moved, QStringLiteral("a"));
        both.startedToo = true;
        const auto apart = after(
            {trashEvent(EventKind::started, QStringLiteral("a")), trashEvent(EventKind::moved, QStringLiteral("a"))});
        QVERIFY(!apart.first.isEmpty());
        QCOMPARE(after({both}), apart);
        // The start counts: the move alone leaves a shown as moved, not moving.
        if (apart.first.contains(QStringLiteral("a moving")))
            QVERIFY(after({trashEvent(EventKind::moved, QStringLiteral("a"))}).first != apart.first);
    }

    // Every row of the cleanup lists answers what the run says of its files
    // at each step, however the run's URLs were made (copies of the listed
    // items' own, or made anew from their paths), after rows left the lists,
    // and for a file two rules list.
    void cleanupRowsAnswerWhatTheRunSays_data()
    {
        QTest::addColumn<bool>("copies");
        QTest::addColumn<bool>("rowsLeft");
        QTest::addColumn<bool>("listedTwice");
        QTest::newRow("copies of the listed URLs") << true << false << false;
        QTest::newRow("URLs made anew") << false << false << false;
        QTest::newRow("copies, after rows left") << true << true << false;
        QTest::newRow("made anew, after rows left") << false << true << false;
        QTest::newRow("a file two rules list") << true << false << true;
    }
    void cleanupRowsAnswerWhatTheRunSays()
    {
        QFETCH(bool, copies);
        QFETCH(bool, rowsLeft);
        QFETCH(bool, listedTwice);
        StorageModel storage;
        TrashRunController runs(storage, 600'000); // moved rows stay listed
        CleanupListModel model(runs);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<ReclaimableItem> first;
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
            first << item(QLatin1String(name));
        CleanupCandidate second = candidate(QStringLiteral("second"), {item(QStringLiteral("x")), item(QStringLiteral("y"))});
        if (listedTwice)
            second.items << first.at(2);
        model.setSections({section({candidate(QStringLiteral("first"), first), second})});
        if (rowsLeft)
            QVERIFY(model.removeItems({fileUrl(QStringLiteral("b")), fileUrl(QStringLiteral("d")), fileUrl(QStringLiteral("x"))}));

        // The run's items: the lists' own, or made anew.
        const QStringList names {QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("h"), QStringLiteral("y")};
        QList<ReclaimableItem> moving;
        for (int r = 0; r < model.rowCount(model.index(0, 0)); ++r) {
            const QModelIndex rule = model.index(r, 0, model.index(0, 0));
            for (int i = 0; i < model.rowCount(rule); ++i) {
                const ReclaimableItem& listed = model.item(model.index(i, 0, rule));
                if (r == 0 && names.contains(CleanupListModel::name(listed)))
                    moving << (copies ? listed : item(CleanupListModel::name(listed)));
                if (r == 1 && CleanupListModel::name(listed) == QStringLiteral("y"))
                    moving << (copies ? listed : item(QStringLiteral("y")));
            }
        }
        QCOMPARE(moving.size(), names.size());

        const auto check = [&](const char* step) {
            for (int r = 0; r < model.rowCount(model.index(0, 0)); ++r) {
                const QModelIndex rule = model.index(r, 0, model.index(0, 0));
                QList<ItemUrl> urls;
                for (int i = 0; i < model.rowCount(rule); ++i) {
                    const QModelIndex row = model.index(i, 0, rule);
                    const ItemUrl url = ItemUrl::of(row.data(SelectionLink::UrlRole));
                    QVERIFY2(trashStatus(row) == runs.status({url}),
                             qPrintable(QLatin1String(step) + QStringLiteral(": ") + url.fileName() + QStringLiteral(" shows ")
                                        + text(trashStatus(row))));
                    urls << url;
                }
                QVERIFY2(trashStatus(rule) == runs.status(urls),
                         qPrintable(QLatin1String(step) + QStringLiteral(": rule ") + QString::number(r)
                                    + QStringLiteral(" shows ") + text(trashStatus(rule))));
            }
        };
        const auto event = [](EventKind kind, const ReclaimableItem& of) {
            return TrashService::Event {kind, of, {}, kind == EventKind::moved ? 1'000u : 0u};
        };
        runs.begin(moving);
        check("queued");
        QCOMPARE(trashStatus(model.index(0, 0, model.index(0, 0))), std::optional(Status::waiting));
        runs.record(event(EventKind::started, moving.at(0)));
        check("c moves");
        runs.record(event(EventKind::moved, moving.at(0)));
        runs.record(event(EventKind::started, moving.at(3)));
        check("c moved, y moves");
        runs.record(event(EventKind::moved, moving.at(3)));
        runs.finish({2, 2'000, {}, true});
        check("the move ended");
        runs.scanned({fileUrl(QStringLiteral("c"))});
        check("c found again");
        runs.dismiss();
        check("dismissed");
        QVERIFY(!trashStatus(model.index(0, 0, model.index(0, 0))));
    }

    // A list too long to weigh in one turn of the event loop: a run begins
    // while the rows still show an earlier run, and the new run's first
    // steps, and a row folding away, come before the weighing has reached
    // every row. Once it has, every row and rule answers what the run says,
    // and the rule counts each of its items once: it shows its items moved
    // only when the last of them moved.
    void aLongListSettlesOnTheRunItsStepsCameBefore()
    {
        StorageModel storage;
        TrashRunController runs(storage, 600'000); // moved rows stay listed
        CleanupListModel model(runs);
        QList<ReclaimableItem> items;
        for (int i = 0; i < 10'000; ++i)
            items << item(QStringLiteral("f%1").arg(i));
        model.setSections(
            {section({candidate(QStringLiteral("long"), items), candidate(QStringLiteral("short"), {item(QStringLiteral("s"))})})});
        model.waitForLayout(); // a list this long is laid out elsewhere
        const QModelIndex rule = model.index(0, 0, model.index(0, 0));
        const auto mismatch = [&]() -> QString {
            QList<ItemUrl> urls;
            for (int i = 0; i < model.rowCount(rule); ++i) {
                const QModelIndex row = model.index(i, 0, rule);
                const ItemUrl url = ItemUrl::of(row.data(SelectionLink::UrlRole));
                if (trashStatus(row) != runs.status({url}))
                    return url.fileName() + QStringLiteral(" shows ") + text(trashStatus(row));
                urls << url;
            }
            if (trashStatus(rule) != runs.status(urls))
                return QStringLiteral("the rule shows ") + text(trashStatus(rule));
            return {};
        };
        // An earlier run of every item, weighed whole.
        runs.begin(items);
        QTRY_COMPARE(mismatch(), QString());
        runs.finish({0, 0, {}, true});
        QTRY_COMPARE(mismatch(), QString());

        // The new run: the first 100 items, one far down the list and the other rule's.
        const ReclaimableItem other = item(QStringLiteral("s"));
        QList<ReclaimableItem> queued = items.mid(0, 100);
        queued << items.at(8'000) << other;
        const auto step = [&runs](EventKind kind, const ReclaimableItem& of) {
            runs.record(TrashService::Event {kind, of, {}, kind == EventKind::moved ? 1'000u : 0u});
        };
        runs.begin(queued);
        step(EventKind::started, items.at(8'000));
        step(EventKind::moved, items.at(8'000));
        QVERIFY(model.removeItems({items.at(9'500).url}));
        QTRY_COMPARE(mismatch(), QString());

        for (int i = 0; i < 99; ++i) {
            step(EventKind::started, items.at(i));
            step(EventKind::moved, items.at(i));
        }
        step(EventKind::started, other);
        QCOMPARE(mismatch(), QString());
        QCOMPARE(trashStatus(rule), std::optional(Status::waiting)); // one of its items still to move
        step(EventKind::moved, other);
        step(EventKind::started, items.at(99));
        step(EventKind::moved, items.at(99));
        runs.finish({102, 102'000, {}, true});
        QTRY_COMPARE(mismatch(), QString());
        QCOMPARE(trashStatus(rule), std::optional(Status::moved));
    }

    // A shown list draws a row's box again as the move reaches its files,
    // takes no tick on it while the move concerns them, and draws and ticks
    // it as before once the run is dismissed.
    void shownRowsFollowTheMove_data()
    {
        QTest::addColumn<int>("list");
        QTest::newRow("cleanup rule") << int(List::cleanup);
        QTest::newRow("large file") << int(List::largeFiles);
        QTest::newRow("extra copy") << int(List::duplicates);
    }
    void shownRowsFollowTheMove()
    {
        QFETCH(int, list);
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        fixture.options.foldAwayMs = 600'000; // the moved row stays listed
        StorageEngine& engine = fixture.make();

        std::unique_ptr<QWidget> page;
        QAbstractItemView* view = nullptr;
        QPersistentModelIndex row;
        QRectF box;
        QSet<ItemUrl> ticks; // what a tick of the row ticks
        if (List(list) == List::cleanup) {
            page = std::make_unique<QWidget>();
            auto* model = new CleanupListModel(engine.trashRuns(), page.get());
            model->setSections({section({candidate(QStringLiteral("ab"), {item(QStringLiteral("a")), item(QStringLiteral("b"))})})});
            auto* link = new SelectionLink(engine.parts(), model, page.get());
            auto* card = new CleanupSection(*model, 0, *link, engine.parts());
            (new QVBoxLayout(page.get()))->addWidget(card);
            view = card->list();
            row = model->index(0, 0, model->index(0, 0));
            ticks = {fileUrl(QStringLiteral("a")), fileUrl(QStringLiteral("b"))};
        } else {
            engine.model().setHomeScan(
                HomeScanResult {{largeFile(QStringLiteral("a")), largeFile(QStringLiteral("b"))}, 100'000'000, {}, 0, 0, 0, 0});
            engine.model().setDuplicates(
                {DuplicateGroup {{largeFile(QStringLiteral("kept")), largeFile(QStringLiteral("a"))}, 2'000'000'000}});
            auto* card = new LargeFilesCard(engine.parts(), false);
            page.reset(card);
            QVERIFY(card->duplicates());
            view = List(list) == List::largeFiles ? static_cast<QAbstractItemView*>(card->list()) : card->duplicates()->list();
            for (int r = 0; r < view->model()->rowCount(); ++r)
                if (view->model()->index(r, 0).data(SelectionLink::UrlRole).toUrl() == fileUrl(QStringLiteral("a")))
                    row = view->model()->index(r, 0);
            ticks = {fileUrl(QStringLiteral("a"))};
        }
        QVERIFY(row.isValid());
        PaintedStatus paints(view, row);
        page->resize(900, page->sizeHint().height());
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QTRY_VERIFY(!paints.painted.isEmpty());
        QVERIFY(!paints.painted.last());
        if (auto* files = qobject_cast<FileRowDelegate*>(view->itemDelegate()))
            box = files->layout(row, view->visualRect(row)).box;
        else
            box = qobject_cast<CleanupRowDelegate*>(view->itemDelegate())->layout(row, view->visualRect(row)).box;
        const QImage plain = view->viewport()->grab(box.toAlignedRect()).toImage();

        // The move of a, step by step: each step draws the row again with how
        // a stands. The steps follow one another, so a paint still due from
        // showing the page cannot stand in for all of them.
        TrashRunController& runs = engine.trashRuns();
        const struct {
            const char* what;
            std::function<void()> act;
            std::optional<Status> shown;
        } steps[] = {
            {"a waits", [&] { runs.begin({item(QStringLiteral("a"))}); }, Status::waiting},
            {"a moves", [&] { runs.record(trashEvent(EventKind::started, QStringLiteral("a"))); }, Status::moving},
            {"a moved",
             [&] {
                 runs.record(trashEvent(EventKind::moved, QStringLiteral("a")));
                 runs.finish({1, 1'000, {}, true});
             },
             Status::moved},
            {"the run is dismissed", [&] { runs.dismiss(); }, std::nullopt},
        };
        for (const auto& step : steps) {
            paints.painted.clear();
            step.act();
            QTRY_VERIFY2(paints.painted.contains(step.shown), step.what);
            if (step.shown == Status::moved)
                QVERIFY(view->viewport()->grab(box.toAlignedRect()).toImage() != plain);
        }

        // A click on the box ticks nothing while the move concerns the row, and ticks it after.
        runs.begin({item(QStringLiteral("a"))});
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center().toPoint());
        QVERIFY(engine.cleanupSelection().selection().isEmpty());
        runs.finish({0, 0, {QStringLiteral("a: in use")}, true});
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center().toPoint());
        QCOMPARE(engine.cleanupSelection().selection(), ticks);
    }
};

QTEST_MAIN(TestTrashStatusRows)
#include "tst_TrashStatusRows.moc"
