/*
 * Qt Test cases that drive small hover and click controls with synthetic events and read back what
 * they show: cursor, highlight, accessible text, popover, tooltip. The hover tests share one piece
 * of global state, the application's stack of override cursors. cursorDepth() measures it, enter()
 * and leave() send the events that change it, and init() and cleanup() keep one test's cursors
 * from reaching the next. The other tests build a control, click it or send it an event, and
 * compare its state, with waiting checks where a window or popup needs the event loop.
 */
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Rows/RowToolTip.h"
#include "UI/Components/Widgets/FoldedText.h"
#include "UI/Components/Widgets/HoverAffordance.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/InfoTitle.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/PageBackButton.h"
#include "UI/Components/Widgets/PointingHandCursor.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"

#include <QEnterEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QStringListModel>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

using namespace sprylo;

namespace {

// Qt has no public call for the depth of this stack, so it is emptied and refilled. The depth
// survives the call but the shapes do not: a pointing hand goes back at each level.
int cursorDepth()
{
    // Pops every override cursor to count them, then pushes them back.
    int depth = 0;
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
        ++depth;
    }
    for (int i = 0; i < depth; ++i)
        QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    return depth;
}

// sendEvent() runs the widget's event filters and handlers before it returns, so the effect can be
// checked on the next line without a real mouse.
void enter(QWidget* w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(w, &e);
}

void leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class TestHoverControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function; a cursor left over from an earlier one would shift the
    // depths compared there.
    void init() { QCOMPARE(cursorDepth(), 0); }
    void cleanup()
    {
        // A failed QCOMPARE returns from its test at once, which can leave cursors pushed. Popping
        // them here lets the next init() find 0 again.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // Every push is matched by one pop: repeated events change nothing, and
    // leaving, hiding or destroying the row restores the cursor.
    void cursorStackStaysBalanced()
    {
        // On the heap, because the test destroys the row itself while it is hovered.
        auto* row = new QWidget;
        auto* cursor = new PointingHandCursor(row);
        enter(row);
        QCOMPARE(cursorDepth(), 1);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        enter(row);
        QCOMPARE(cursorDepth(), 1);
        leave(row);
        leave(row);
        QCOMPARE(cursorDepth(), 0);
        QVERIFY(!cursor->isHovering());

        // The row has to be visible first, as hiding a hidden widget sends no hide event. The test
        // sends no leave, so the hide has to bring the depth back to 0.
        row->show();
        enter(row);
        row->hide();
        QCOMPARE(cursorDepth(), 0);

        row->show();
        enter(row);
        QCOMPARE(cursorDepth(), 1);
        delete row;
        QCOMPARE(cursorDepth(), 0);
    }

    void hoverAffordanceHighlightsAndDisables()
    {
        QWidget row;
        row.resize(100, 30);
        auto* hover = new HoverAffordance(&row, 10);
        // Set before the first grab, so that both images use the same scheme and differ by the
        // highlight.
        Appearance::setFor(&row, Appearance(Appearance::Scheme::light));
        const QImage before = row.grab().toImage();
        enter(&row);
        QVERIFY(hover->isHighlighted());
        const QImage during = row.grab().toImage();
        // (50, 15) is the middle of the 100 × 30 row, well inside the highlight.
        QVERIFY(before.pixel(50, 15) != during.pixel(50, 15));
        QCOMPARE(before.pixel(0, 0), during.pixel(0, 0)); // rounded corner stays clear

        // Disabled while hovered: no highlight at once, cursor kept until the next event.
        hover->setEnabled(false);
        QVERIFY(!hover->isHighlighted());
        QCOMPARE(cursorDepth(), 1);
        // This event finds the control disabled and drops the kept cursor; the second one must not
        // push it again.
        enter(&row);
        QCOMPARE(cursorDepth(), 0);
        enter(&row);
        QCOMPARE(cursorDepth(), 0);
        QVERIFY(!hover->isHighlighted());
    }

    void infoButtonAccessibility_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("label");
        QTest::newRow("without subject") << QString() << "More information";
        QTest::newRow("with subject") << "Memory pressure"
                                      << "About Memory pressure";
    }
    void infoButtonAccessibility()
    {
        QFETCH(QString, subject);
        QFETCH(QString, label);
        InfoButton button(QStringLiteral("How hard the system works."), subject, 12);
        QCOMPARE(button.accessibleName(), label);
        QCOMPARE(button.accessibleDescription(), QStringLiteral("How hard the system works."));
        QCOMPARE(button.toolTip(), QStringLiteral("How hard the system works."));
        QCOMPARE(button.sizeHint(), QSize(18, 18));
    }

    void infoButtonPopoverWrapsAndToggles()
    {
        QWidget window;
        const QString text
            = QStringLiteral("Memory pressure is how hard the system works to find room for what apps ask of it. ").repeated(4);
        auto* button = new InfoButton(text, {}, 12, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button->click();
        QVERIFY(button->isShown());
        QFrame* popover = button->popover();
        QVERIFY(popover && popover->isVisible());
        auto* label = popover->findChild<TextLabel*>();
        // The width is fixed and the height follows the text: 260 plus 12 on both sides makes a
        // popover 284 wide.
        QCOMPARE(label->width(), 260);
        QVERIFY(label->height() > 2 * QFontMetrics(label->font()).height()); // grew in height
        QCOMPARE(popover->width(), 260 + 2 * 12);
        QVERIFY(popover->geometry().top() >= button->mapToGlobal(QPoint(0, button->height())).y());

        button->click();
        QVERIFY(!button->isShown());
        // isShown() turns false at once, but popover() may need turns of the event loop to become
        // null, so this check waits before the button is clicked again.
        QTRY_VERIFY(!button->popover());
        button->click();
        QVERIFY(button->popover());
        button->popover()->close(); // the popover's own dismissal
        QVERIFY(!button->isShown());
    }

    void foldedTextUnfolds()
    {
        FoldedText folded(QStringLiteral("The whole story."), QStringLiteral("Short reason."));
        // The children of a hidden widget are not visible either: without this the first
        // visibility check would prove nothing and the one after unfolding would fail.
        folded.show();
        QCOMPARE(folded.linkButton()->text(), QStringLiteral("Read why"));
        QVERIFY(!folded.fullText()->isVisible());
        folded.linkButton()->click();
        QVERIFY(folded.isExpanded());
        QCOMPARE(folded.linkButton()->text(), QStringLiteral("Less"));
        QVERIFY(folded.fullText()->isVisible());
        QCOMPARE(folded.fullText()->text(), QStringLiteral("The whole story."));
        folded.linkButton()->click();
        QVERIFY(!folded.fullText()->isVisible());
        QCOMPARE(folded.linkButton()->text(), QStringLiteral("Read why"));
    }

    void infoTitleButtonOnlyWithInfo()
    {
        InfoTitle plain(QStringLiteral("Swap"));
        QVERIFY(!plain.infoButton());
        QVERIFY(!plain.findChild<InfoButton*>());
        InfoTitle explained(QStringLiteral("Swap"), QStringLiteral("Memory written to the disk."));
        QVERIFY(explained.infoButton());
        QCOMPARE(explained.infoButton()->accessibleName(), QStringLiteral("About Swap"));
        QCOMPARE(explained.infoButton()->sizeHint(), QSize(17, 17));
    }

    void pageBackButtonRunsOnClickAndEscape()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        int calls = 0;
        auto* back = new PageBackButton(QStringLiteral("Home"), [&calls] { ++calls; });
        layout->addWidget(back);
        QCOMPARE(back->toolTip(), QStringLiteral("Back to Home"));
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        back->click();
        QCOMPARE(calls, 1);
        // The key goes to the window, not to the button, so Escape has to work without the button
        // being its target. The click and the key together make 2 calls.
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(calls, 2);
    }

    void rowToolTipShowsForItsPartOrHides()
    {
        QStringListModel model({QStringLiteral("one"), QStringLiteral("two")});
        RowListView list;
        list.setModel(&model);
        list.resize(300, 100);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // visualRect() answers in viewport coordinates, so the global position is mapped from the
        // viewport and not from the list.
        const QRect row = list.visualRect(model.index(1));
        const QHelpEvent over(QEvent::ToolTip, row.center(), list.viewport()->mapToGlobal(row.center()));

        // True is expected with a text and, further down, with an empty one: hiding the old tip
        // counts as handling the event too.
        QVERIFY(showRowToolTip(&over, &list, QStringLiteral("Show in Folder"), row));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Show in Folder"));
        // Over a part without a tip the last one must not linger.
        QVERIFY(showRowToolTip(&over, &list, QString(), row));
        QTRY_VERIFY(!QToolTip::isVisible());
    }
};

QTEST_MAIN(TestHoverControls)
#include "tst_HoverControls.moc"
