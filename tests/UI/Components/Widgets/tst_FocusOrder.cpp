// Tab order worked out from where the controls are drawn, on small
// arrangements of plain widgets: reading order inside each pane, what Tab
// passes by, a stack's shown page, a scrolled page, where a Tab press goes
// from any control, and where the focus goes when the control that had it
// is hidden, disabled or deleted.
#include "UI/Components/Widgets/FocusOrder.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

#include <functional>

using namespace sprylo;

namespace {

// A control Tab stops at, named for the tables below.
QPushButton* control(QWidget* parent, const char* name, QRect rect)
{
    auto* button = new QPushButton(QString::fromLatin1(name), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setGeometry(rect);
    button->show();
    return button;
}

// A plain holder of other widgets: never a stop itself.
QWidget* frame(QWidget* parent, const char* name, QRect rect)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(rect);
    widget->show();
    return widget;
}

// A stack of two pages at `rect`: the first page holds `first`, the second
// `second` (each set down in the order given), and `shown` is the one in view.
QStackedWidget* stack(QWidget* parent, QRect rect, const QList<QPair<const char*, QRect>>& first,
                      const QList<QPair<const char*, QRect>>& second, int shown)
{
    auto* stacked = new QStackedWidget(parent);
    stacked->setGeometry(rect);
    for (const auto& controls : {first, second}) {
        auto* page = new QWidget;
        page->setObjectName(stacked->count() == 0 ? QStringLiteral("first page") : QStringLiteral("second page"));
        for (const auto& [name, at] : controls)
            control(page, name, at);
        stacked->addWidget(page);
    }
    stacked->setCurrentIndex(shown);
    stacked->show();
    return stacked;
}

// A page that scrolls: `area` tall inside the pane, its content 600 tall
// holding a control near its top and one near its bottom, scrolled to its end.
QScrollArea* scrolledPage(QWidget* pane, QRect area)
{
    auto* scroll = new QScrollArea(pane);
    scroll->setGeometry(area);
    auto* content = new QWidget;
    content->resize(area.width() - 20, 600);
    control(content, "near the top", {10, 10, 80, 24});
    control(content, "near the bottom", {10, 560, 80, 24});
    scroll->setWidget(content);
    scroll->show();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    return scroll;
}

QStringList names(const QList<QWidget*>& widgets)
{
    QStringList out;
    for (const QWidget* w : widgets)
        out << (w ? w->objectName() : QStringLiteral("nothing"));
    return out;
}

QWidget* named(QWidget& root, const QString& name)
{
    return name.isEmpty() ? nullptr : root.findChild<QWidget*>(name);
}

// A window of its own for each case, shown; `arrange` sets its widgets
// down and answers the panes, in the order Tab reads them.
using Arrange = std::function<QList<QWidget*>(QWidget* root)>;

struct Root {
    QWidget widget;
    QList<QWidget*> panes;

    explicit Root(const Arrange& arrange)
    {
        widget.resize(420, 640);
        widget.show();
        panes = arrange(&widget);
    }
    bool activate()
    {
        widget.activateWindow();
        return QTest::qWaitForWindowActive(&widget);
    }
};

// Three controls in a row and one below: the arrangement the moves and the
// hand-ons are tried on.
QList<QWidget*> rowAndOneBelow(QWidget* root)
{
    QWidget* pane = frame(root, "pane", {0, 0, 420, 640});
    control(pane, "a", {10, 10, 80, 24});
    control(pane, "b", {120, 10, 80, 24});
    control(pane, "c", {230, 10, 80, 24});
    control(pane, "d", {10, 60, 80, 24});
    return {pane};
}

// Records how the focus came to a widget, and whether a Tab walk was under way then.
struct FocusInSpy : QObject {
    std::optional<Qt::FocusReason> reason;
    bool duringWalk = false;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            reason = static_cast<QFocusEvent*>(event)->reason();
            duringWalk = FocusOrder::isMoving();
        }
        return false;
    }
};

} // namespace

class TestFocusOrder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readingOrder_data()
    {
        QTest::addColumn<Arrange>("arrange");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("rows from the top, each from the left") << Arrange([](QWidget* root) {
            control(root, "third", {10, 60, 80, 24});
            control(root, "second", {120, 10, 80, 24});
            control(root, "first", {10, 10, 80, 24});
            control(root, "fourth", {120, 60, 80, 24});
            return QList<QWidget*> {root};
        }) << QStringList {"first", "second", "third", "fourth"};

        // The small control's middle lies within the tall one's height: it
        // reads with it, from the left, though its top is lower.
        QTest::newRow("a control beside a taller one reads in its row") << Arrange([](QWidget* root) {
            control(root, "tall", {200, 10, 80, 60});
            control(root, "small", {10, 30, 80, 24});
            control(root, "below", {10, 80, 80, 24});
            return QList<QWidget*> {root};
        }) << QStringList {"small", "tall", "below"};

        QTest::newRow("what Tab passes by") << Arrange([](QWidget* root) {
            control(root, "first", {10, 10, 80, 24});
            control(root, "hidden", {120, 10, 80, 24})->hide();
            control(root, "disabled", {230, 10, 80, 24})->setEnabled(false);
            control(root, "click only", {10, 40, 80, 24})->setFocusPolicy(Qt::ClickFocus);
            control(root, "no size", {120, 40, 0, 24});
            auto* label = new QLabel(QStringLiteral("A label"), root);
            label->setObjectName(QStringLiteral("label"));
            label->setGeometry(230, 40, 80, 24);
            label->show();
            // A field's frame hands the focus to the field inside it.
            QWidget* field = frame(root, "field frame", {10, 70, 200, 30});
            field->setFocusPolicy(Qt::StrongFocus);
            field->setFocusProxy(control(field, "field", {3, 3, 194, 24}));
            // A card greyed out while it is busy greys out what it holds.
            QWidget* busy = frame(root, "busy card", {10, 110, 200, 40});
            control(busy, "in the busy card", {5, 5, 80, 24});
            busy->setEnabled(false);
            control(root, "last", {10, 160, 80, 24});
            return QList<QWidget*> {root};
        }) << QStringList {"first", "field", "last"};

        const auto stacked = [](int shown) {
            return Arrange([shown](QWidget* root) {
                control(root, "above", {10, 10, 80, 24});
                stack(root, {0, 40, 420, 200}, {{"first page, lower", {10, 60, 80, 24}}, {"first page, upper", {10, 10, 80, 24}}},
                      {{"second page", {10, 10, 80, 24}}}, shown);
                control(root, "below", {10, 260, 80, 24});
                return QList<QWidget*> {root};
            });
        };
        QTest::newRow("a stack: its first page")
            << stacked(0) << QStringList {"above", "first page, upper", "first page, lower", "below"};
        QTest::newRow("a stack: its second page") << stacked(1) << QStringList {"above", "second page", "below"};

        QTest::newRow("a list is one stop, not its rows' widgets") << Arrange([](QWidget* root) {
            auto* list = new QListWidget(root);
            list->setObjectName(QStringLiteral("list"));
            list->setGeometry(10, 10, 300, 120);
            auto* row = new QListWidgetItem(QStringLiteral("Row"), list);
            auto* inRow = new QPushButton(QStringLiteral("Remove"));
            inRow->setObjectName(QStringLiteral("button in a row"));
            inRow->setFocusPolicy(Qt::StrongFocus);
            list->setItemWidget(row, inRow);
            list->show();
            control(root, "below", {10, 140, 80, 24});
            return QList<QWidget*> {root};
        }) << QStringList {"list", "below"};

        // Scrolled to its end, the page's top control still reads first,
        // after what stands above the page; the scroll area is no stop.
        QTest::newRow("a scrolled page reads as at its top") << Arrange([](QWidget* root) {
            control(root, "above the page", {10, 5, 80, 24});
            scrolledPage(root, {0, 40, 420, 200});
            return QList<QWidget*> {root};
        }) << QStringList {"above the page", "near the top", "near the bottom"};

        // A bar pinned below a page that scrolls (a selection's buttons)
        // reads after all of the page, not beside the part in view.
        QTest::newRow("a bar below a scrolled page reads after all of it") << Arrange([](QWidget* root) {
            QScrollArea* page = scrolledPage(root, {0, 0, 420, 200});
            page->verticalScrollBar()->setValue(0);
            control(root, "in the bar", {10, 210, 80, 24});
            return QList<QWidget*> {root};
        }) << QStringList {"near the top", "near the bottom", "in the bar"};

        // The sidebar's controls all come before the page's, wherever they
        // stand; a pane out of sight, or none, gives nothing.
        QTest::newRow("panes one after another") << Arrange([](QWidget* root) {
            QWidget* sidebar = frame(root, "sidebar", {0, 0, 120, 640});
            control(sidebar, "sidebar, low", {10, 400, 80, 24});
            QWidget* hidden = frame(root, "hidden pane", {120, 0, 300, 60});
            control(hidden, "in the hidden pane", {10, 10, 80, 24});
            hidden->hide();
            QWidget* page = frame(root, "page", {120, 60, 300, 580});
            control(page, "page, high", {10, 10, 80, 24});
            return QList<QWidget*> {sidebar, hidden, nullptr, page};
        }) << QStringList {"sidebar, low", "page, high"};
    }
    void readingOrder()
    {
        QFETCH(Arrange, arrange);
        QFETCH(QStringList, expected);
        Root root(arrange);
        QCOMPARE(names(FocusOrder::chain(root.panes)), expected);
    }

    // Tab and Shift+Tab go to the next and the previous stop, round at the
    // ends, from the stop that holds the focused widget; from outside the
    // panes they start at an end. The focus comes as by Tab, with the walk
    // under way while it does.
    void moveGoesToTheNextStop_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("expected");
        QTest::newRow("forward along the row") << "a" << true << "b";
        QTest::newRow("forward to the next row") << "c" << true << "d";
        QTest::newRow("back to the row above") << "d" << false << "c";
        QTest::newRow("forward from the last goes round") << "d" << true << "a";
        QTest::newRow("back from the first goes round") << "a" << false << "d";
        QTest::newRow("from inside a stop") << "inside b" << true << "c";
        QTest::newRow("from outside the panes, forward") << "outside" << true << "a";
        QTest::newRow("from outside the panes, back") << "outside" << false << "d";
        QTest::newRow("from nothing") << "" << true << "a";
    }
    void moveGoesToTheNextStop()
    {
        QFETCH(QString, from);
        QFETCH(bool, forward);
        QFETCH(QString, expected);
        Root root([](QWidget* root) {
            const QList<QWidget*> panes = rowAndOneBelow(root);
            // A part of b that Tab does not stop at on its own.
            frame(root->findChild<QWidget*>(QStringLiteral("b")), "inside b", {2, 2, 10, 10});
            control(root, "outside", {10, 600, 80, 24});
            return panes;
        });
        QVERIFY(root.activate());
        // The window gives its first control the focus as it opens: away from the target.
        named(root.widget, QStringLiteral("outside"))->setFocus(Qt::MouseFocusReason);
        QWidget* target = named(root.widget, expected);
        FocusInSpy spy;
        target->installEventFilter(&spy);

        QVERIFY(FocusOrder::move(root.panes, named(root.widget, from), forward));
        QCOMPARE(names({QApplication::focusWidget()}), QStringList {expected});
        QCOMPARE(spy.reason, std::optional(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason));
        QVERIFY(spy.duringWalk);
        QVERIFY(!FocusOrder::isMoving());
    }

    // A stop out of view is scrolled into it; a pane without stops leaves the focus be.
    void moveScrollsToTheStop()
    {
        QScrollArea* scroll = nullptr;
        Root root([&scroll](QWidget* root) {
            scroll = scrolledPage(root, {0, 0, 420, 200});
            scroll->verticalScrollBar()->setValue(0);
            frame(root, "empty pane", {0, 220, 420, 100});
            return QList<QWidget*> {scroll};
        });
        QVERIFY(root.activate());
        QWidget* top = named(root.widget, QStringLiteral("near the top"));
        QWidget* bottom = named(root.widget, QStringLiteral("near the bottom"));
        top->setFocus();
        QVERIFY(!scroll->viewport()->rect().contains(QRect(bottom->mapTo(scroll->viewport(), QPoint()), bottom->size())));

        QVERIFY(FocusOrder::move(root.panes, top, true));
        QCOMPARE(QApplication::focusWidget(), bottom);
        QVERIFY(scroll->viewport()->rect().contains(QRect(bottom->mapTo(scroll->viewport(), QPoint()), bottom->size())));

        QVERIFY(!FocusOrder::move({named(root.widget, QStringLiteral("empty pane"))}, bottom, true));
        QCOMPARE(QApplication::focusWidget(), bottom);
    }

    // When the focused control goes, the focus goes to the stop that
    // follows where it stood, else to the one before it; with no stop left,
    // nowhere.
    void handOnGoesToTheStopThatFollows_data()
    {
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hidden in a row") << QStringList {"b"} << "hide"
                                         << "c";
        QTest::newRow("disabled in a row") << QStringList {"b"} << "disable"
                                           << "c";
        QTest::newRow("deleted in a row") << QStringList {"b"} << "delete"
                                          << "c";
        QTest::newRow("the last of a row") << QStringList {"c"} << "hide"
                                           << "d";
        QTest::newRow("the last of the pane") << QStringList {"d"} << "delete"
                                              << "c";
        QTest::newRow("with its neighbours") << QStringList {"b", "c", "d"} << "hide"
                                             << "a";
        QTest::newRow("none left") << QStringList {"a", "b", "c", "d"} << "hide"
                                   << "";
    }
    void handOnGoesToTheStopThatFollows()
    {
        QFETCH(QStringList, gone);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        Root root(rowAndOneBelow);
        QVERIFY(root.activate());
        QWidget* focused = named(root.widget, gone.first());
        focused->setFocus();
        const FocusOrder::Place place = FocusOrder::placeOf(root.panes, focused);
        QCOMPARE(place.pane.data(), root.panes.first());
        QVERIFY(!FocusOrder::replacingPage(place));

        for (const QString& name : gone) {
            QWidget* w = named(root.widget, name);
            if (how == QLatin1String("hide"))
                w->hide();
            else if (how == QLatin1String("disable"))
                w->setEnabled(false);
            else
                delete w;
        }
        QCOMPARE(names({FocusOrder::successor(root.panes, place)}),
                 QStringList {expected.isEmpty() ? QStringLiteral("nothing") : expected});
        QCOMPARE(FocusOrder::handOn(root.panes, place), !expected.isEmpty());
        if (!expected.isEmpty())
            QCOMPARE(root.widget.focusWidget(), named(root.widget, expected));
    }

    // A card that goes pulls the one below up into its place: the focus
    // goes to what followed the control as it went, not to what stands
    // after its old place once the page has moved up.
    void handOnGoesToWhatFollowedItAsItWent()
    {
        Root root([](QWidget* root) {
            QWidget* gone = frame(root, "card that goes", {0, 0, 420, 90});
            control(gone, "tall list", {10, 10, 300, 70});
            QWidget* below = frame(root, "card below", {0, 100, 420, 90});
            control(below, "first below", {10, 10, 80, 24});
            control(below, "second below", {10, 40, 80, 24});
            return QList<QWidget*> {root};
        });
        QVERIFY(root.activate());
        QWidget* focused = named(root.widget, QStringLiteral("tall list"));
        focused->setFocus();
        FocusOrder::Place place = FocusOrder::placeOf(root.panes, focused);
        named(root.widget, QStringLiteral("card that goes"))->hide();
        place.following = FocusOrder::following(place);
        named(root.widget, QStringLiteral("card below"))->move(0, 0); // as the page lays out without it
        QCOMPARE(names({FocusOrder::successor(root.panes, place)}), QStringList {QStringLiteral("first below")});
    }

    // When a stack shows another page in place of the one the focus was on,
    // the focus goes where that page was left, or to its first stop when it
    // has never had the focus.
    void handOnToAnotherPage_data()
    {
        QTest::addColumn<bool>("visitedBefore");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a page not visited before") << false << "second page, upper";
        QTest::newRow("a page visited before") << true << "second page, lower";
    }
    void handOnToAnotherPage()
    {
        QFETCH(bool, visitedBefore);
        QFETCH(QString, expected);
        QStackedWidget* pages = nullptr;
        Root root([&pages](QWidget* root) {
            control(root, "tabs", {10, 10, 200, 24});
            pages = stack(root, {0, 40, 420, 300},
                          {{"first page, upper", {10, 10, 80, 24}}, {"first page, lower", {10, 60, 80, 24}}},
                          {{"second page, lower", {10, 60, 80, 24}}, {"second page, upper", {10, 10, 80, 24}}}, 0);
            control(root, "below", {10, 360, 80, 24});
            return QList<QWidget*> {root};
        });
        QVERIFY(root.activate());
        QWidget* tabs = named(root.widget, QStringLiteral("tabs"));
        if (visitedBefore) {
            pages->setCurrentIndex(1);
            named(root.widget, QStringLiteral("second page, lower"))->setFocus();
            // Left by the section's tabs, as a click on them does.
            tabs->setFocus(Qt::MouseFocusReason);
            pages->setCurrentIndex(0);
        }
        QWidget* focused = named(root.widget, QStringLiteral("first page, lower"));
        focused->setFocus();
        const FocusOrder::Place place = FocusOrder::placeOf(root.panes, focused);

        pages->setCurrentIndex(1);
        QCOMPARE(FocusOrder::replacingPage(place), pages->widget(1));
        QCOMPARE(names({FocusOrder::successor(root.panes, place)}), QStringList {expected});
        QVERIFY(FocusOrder::handOn(root.panes, place));
        QCOMPARE(QApplication::focusWidget(), named(root.widget, expected));
    }
};

QTEST_MAIN(TestFocusOrder)
#include "tst_FocusOrder.moc"
