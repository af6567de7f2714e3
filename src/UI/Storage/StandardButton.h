#pragma once

#include <QString>

class QPushButton;

namespace sprylo {

// The desktop's own push button at the small or mini control size,
// optionally with a symbol before its title (drawn in the text colour of the
// appearance it is shown in).
enum class ControlSize { mini, small, regular };
QPushButton* standardButton(const QString& text, ControlSize size = ControlSize::small, const QString& symbol = QString());

} // namespace sprylo
