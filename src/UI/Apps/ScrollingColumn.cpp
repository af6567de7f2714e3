/*
 * Creates the body widget and its column layout before anything else, so callers can add rows to
 * column() as soon as the constructor returns.
 */
#include "UI/Apps/ScrollingColumn.h"

#include <QVBoxLayout>

namespace sprylo {

ScrollingColumn::ScrollingColumn(int margin, int spacing, Qt::ScrollBarPolicy bar, QWidget* parent)
    : QScrollArea(parent)
    , m_body(new QWidget(this))
    , m_column(new QVBoxLayout(m_body))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(bar);
    viewport()->setAutoFillBackground(false);
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(spacing);
    setWidget(m_body);
}

} // namespace sprylo
