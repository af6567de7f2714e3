#include "UI/Components/Widgets/PageScrollArea.h"
#include "UI/DesignSystem/Spacing.h"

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

} // namespace sprylo
