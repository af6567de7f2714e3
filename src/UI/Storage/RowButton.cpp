#include "UI/Storage/RowButton.h"

#include "UI/Components/Widgets/HoverAffordance.h"
#include "UI/Components/Widgets/PointingHandCursor.h"

#include <QLayout>

namespace sprylo {

RowButton::RowButton(double cornerRadius, QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    // The labels inside draw in the text colour, not the button-text one.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    if (cornerRadius > 0)
        m_hover = new HoverAffordance(this, cornerRadius);
    else
        new PointingHandCursor(this);
}

QSize RowButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize RowButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void RowButton::paintEvent(QPaintEvent*)
{
    // The hover highlight paints itself; the label is the children.
}

} // namespace sprylo
