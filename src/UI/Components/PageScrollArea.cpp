#include "UI/Components/PageScrollArea.h"
#include "UI/DesignSystem/Spacing.h"

#include <QVBoxLayout>

namespace sprylo {

PageScrollArea::PageScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

} // namespace sprylo
