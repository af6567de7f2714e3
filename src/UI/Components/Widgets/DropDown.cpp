#include "UI/Components/Widgets/DropDown.h"

#include <QKeyEvent>

namespace sprylo {

DropDown::DropDown(QWidget* parent)
    : QComboBox(parent)
{
}

void DropDown::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::MoveToPreviousPage) || event->matches(QKeySequence::MoveToNextPage)) {
        event->ignore(); // on to the page around it
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace sprylo
