/*
 * Checks a rail of section items: their layout, badges, clicks and hover labels. Badges come from
 * a callback that is given a section and returns a badge or nothing; the rail asks it when it is
 * set and again on refreshBadges(), and the answer reaches the item's dot, tooltip, accessible
 * name and name label. Whether the dot, tooltip and label appear also depends on the rail being
 * collapsed or the item selected. Clicks are only reported, and the selection changes through
 * setSelection().
 */
#include "UI/Window/Sidebar.h"

#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;

class TestSidebar : public QObject {
    Q_OBJECT

    static void hover(QWidget* widget, bool inside)
    {
        // Events are made by hand so the test doesn't depend on where the real pointer is.
        // sendEvent() delivers before it returns, so they can live on the stack.
        if (inside) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(widget, &leave);
        }
    }

private Q_SLOTS:
    void railOrderAndFooter()
    {
        QWidget window;
        auto* sidebar = new Sidebar(&window);
        window.resize(600, 600);
        // Keeps the rail's own width and makes it 600 high, which leaves room for a clear gap
        // above the settings item.
        sidebar->resize(sidebar->width(), 600);
        window.show();
        QList<int> tops;
        for (AppSection s : {AppSection::home, AppSection::storage, AppSection::memory, AppSection::apps, AppSection::health})
            tops << sidebar->item(s)->y();
        QVERIFY(std::is_sorted(tops.begin(), tops.end()));
        // `tops` ends with the health item, so settings must start more than 100 pixels below the
        // top of that one.
        QVERIFY(sidebar->item(AppSection::settings)->y() > tops.last() + 100); // at the foot
        QCOMPARE(sidebar->width(), Sidebar::expandedWidth);
        QCOMPARE(sidebar->toggleButton()->accessibleName(), QStringLiteral("Collapse Sidebar"));
        // The width is compared straight after the call, so collapsing has to take effect at once
        // and not over an animation.
        sidebar->setCollapsed(true);
        QCOMPARE(sidebar->width(), Sidebar::collapsedWidth);
        QCOMPARE(sidebar->item(AppSection::home)->size(), QSize(40, 40));
        // The button is named after what the next press will do, so the name flips with the state.
        QCOMPARE(sidebar->toggleButton()->accessibleName(), QStringLiteral("Expand Sidebar"));
        QCOMPARE(sidebar->toggleButton()->toolTip(), QStringLiteral("Expand Sidebar (Ctrl+Alt+S)"));
    }

    void badgeShowsUnlessSelected()
    {
        Sidebar sidebar;
        const SidebarBadge badge {SidebarBadge::Tint::warning, QStringLiteral("30 GB free, low")};
        sidebar.setBadgeSource([&](AppSection s) { return s == AppSection::storage ? std::optional(badge) : std::nullopt; });
        SidebarItem* storage = sidebar.item(AppSection::storage);
        // No refreshBadges() call comes first: setting the source is enough to bring the badge in.
        QVERIFY(storage->showsDot());
        QCOMPARE(storage->toolTip(), badge.reason);
        QCOMPARE(storage->accessibleName(), QStringLiteral("Storage, 30 GB free, low"));
        QCOMPARE(sidebar.item(AppSection::home)->accessibleName(), QStringLiteral("Home"));

        sidebar.setCollapsed(true); // collapsed: the dot stays, the tooltip goes
        QVERIFY(storage->showsDot());
        // On the collapsed rail the reason is given by the name label instead, which the hover
        // test below covers.
        QVERIFY(storage->toolTip().isEmpty());

        sidebar.setSelection(AppSection::storage); // selected: no dot, reason still spoken
        QVERIFY(!storage->showsDot());
        QCOMPARE(storage->accessibleName(), QStringLiteral("Storage, 30 GB free, low"));
    }

    // The rail is asked for its badges again at every memory sample: only
    // an item whose badge changed is drawn again, and it shows the new one.
    void askedAgainOnlyAChangedItemIsDrawn()
    {
        Sidebar sidebar;
        // Captured by reference and not const, so assigning to it later changes what the source
        // returns the next time the rail asks.
        SidebarBadge badge {SidebarBadge::Tint::warning, QStringLiteral("30 GB free, low")};
        sidebar.setBadgeSource([&](AppSection s) { return s == AppSection::storage ? std::optional(badge) : std::nullopt; });
        sidebar.resize(200, 600);
        sidebar.show();
        // Lets the window reach the screen before the filters go in, so that its first drawing is
        // not counted.
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        struct Paints : QObject {
            QHash<QObject*, int> count;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                // Adds 1 for a paint event and 0 for others. Returning false passes the event on,
                // so the items still draw as usual.
                count[watched] += event->type() == QEvent::Paint;
                return false;
            }
        } paints;
        SidebarItem* storage = sidebar.item(AppSection::storage);
        SidebarItem* home = sidebar.item(AppSection::home);
        storage->installEventFilter(&paints);
        home->installEventFilter(&paints);
        sidebar.toggleButton()->installEventFilter(&paints);

        // Drawn with the refresh, if at all: one item is asked to draw as the rail is asked again.
        SidebarItem* memory = sidebar.item(AppSection::memory);
        memory->installEventFilter(&paints);
        sidebar.refreshBadges();
        memory->update();
        // The memory item serves as a marker. Once its paint has arrived, a zero for the others
        // means they were not asked to draw, rather than not drawn yet.
        QTRY_VERIFY(paints.count.value(memory) > 0);
        QCOMPARE(paints.count.value(storage), 0);
        QCOMPARE(paints.count.value(home), 0);
        QCOMPARE(paints.count.value(sidebar.toggleButton()), 0);

        // Both tint and reason change here, and only for storage; the home item must still be at
        // zero afterwards.
        badge = {SidebarBadge::Tint::critical, QStringLiteral("2 GB free, very low")};
        sidebar.refreshBadges();
        QTRY_VERIFY(paints.count.value(storage) > 0);
        QCOMPARE(storage->accessibleName(), QStringLiteral("Storage, 2 GB free, very low"));
        QCOMPARE(paints.count.value(home), 0);
    }

    void clickingReportsEvenTheSelectedSection()
    {
        Sidebar sidebar;
        QSignalSpy clicked(&sidebar, &Sidebar::sectionClicked);
        // Home is already selected on a new rail, so both clicks land on the current section and
        // both must be reported.
        sidebar.item(AppSection::home)->click();
        sidebar.item(AppSection::home)->click();
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(sidebar.selection(), AppSection::home); // the owner changes it, not the rail
        sidebar.item(AppSection::apps)->click();
        // Takes the section carried by the latest signal, which must be the item just clicked
        // although the selection stays on home.
        QCOMPARE(clicked.last().first().value<AppSection>(), AppSection::apps);
        QCOMPARE(sidebar.selection(), AppSection::home);
    }

    void nameLabelNeedsARestingPointerOnTheCollapsedRail()
    {
        QWidget window;
        auto* sidebar = new Sidebar(&window);
        sidebar->setBadgeSource([](AppSection s) {
            return s == AppSection::memory ? std::optional(SidebarBadge {SidebarBadge::Tint::critical, "Out of headroom"})
                                           : std::nullopt;
        });
        window.resize(600, 600);
        window.show();
        SidebarItem* memory = sidebar->item(AppSection::memory);

        // Expanded: never a name label.
        hover(memory, true);
        // Three times the delay, so a label that was going to appear would have done so by now.
        QTest::qWait(SidebarItem::hoverDelayMs * 3);
        QVERIFY(!memory->showsName());
        hover(memory, false);

        sidebar->setCollapsed(true);
        // Passing over faster than the delay shows nothing.
        hover(memory, true);
        QTest::qWait(SidebarItem::hoverDelayMs / 4);
        hover(memory, false);
        // The pointer left after a quarter of the delay. Waiting two more delays would expose a
        // timer that kept running after the leave.
        QTest::qWait(SidebarItem::hoverDelayMs * 2);
        QVERIFY(!memory->showsName());

        hover(memory, true);
        QTRY_VERIFY_WITH_TIMEOUT(memory->showsName(), 1000);
        QVERIFY(memory->nameLabel());
        QCOMPARE(memory->nameLabel()->title(), QStringLiteral("Memory"));
        QCOMPARE(memory->nameLabel()->reason(), QStringLiteral("Out of headroom"));
        // A child widget is clipped to its parent, so a label inside the narrow rail would be cut
        // off; it belongs to the window instead.
        QCOMPARE(memory->nameLabel()->parentWidget(), &window); // floats over the page
        // Mouse events pass through to what lies beneath, so the label can't take the pointer from
        // the item or block the page.
        QVERIFY(memory->nameLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));

        // Expanding the rail ends it.
        sidebar->setCollapsed(false);
        // No leave event was sent, so it is the expanding alone that hides the label.
        QVERIFY(!memory->showsName());
    }
};

QTEST_MAIN(TestSidebar)
#include "tst_Sidebar.moc"
