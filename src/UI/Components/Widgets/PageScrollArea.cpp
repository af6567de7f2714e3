#include "UI/Components/Widgets/PageScrollArea.h"
#include "UI/DesignSystem/Spacing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace sprylo {

PageScrollArea::PageScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // A page whose cards need more width than the smallest window leaves
    // scrolls sideways rather than cutting off its right-hand side.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);

    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::page);
    m_column->setSpacing(Spacing::section);
    setWidget(m_content);
    // The page's own colour shows through (setting the content fills its background).
    m_content->setAutoFillBackground(false);
}

void PageScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The view is laid out to the new size by now: what it showed before is
    // as much taller as the page was.
    const int shrunk = event->oldSize().height() - event->size().height();
    QWidget* focused = QApplication::focusWidget();
    if (event->oldSize().isEmpty() || shrunk <= 0 || !focused || !m_content->isAncestorOf(focused))
        return;
    const int shownBefore = viewport()->height() + shrunk;
    // Where the keyboard is, in the content: a list's current row, else the control.
    QRect at(focused->mapTo(m_content, QPoint(0, 0)), focused->size());
    if (auto* list = qobject_cast<QAbstractItemView*>(focused); list && list->currentIndex().isValid()) {
        const QRect row = list->visualRect(list->currentIndex());
        at = QRect(list->viewport()->mapTo(m_content, row.topLeft()), row.size());
    }
    const int top = verticalScrollBar()->value();
    const bool wasInSight = at.bottom() >= top && at.top() < top + shownBefore;
    if (wasInSight)
        ensureVisible(at.center().x(), at.center().y(), 0, at.height() / 2 + 8);
}

} // namespace sprylo
