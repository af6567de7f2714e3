#pragma once

class QWidget;

namespace sprylo {

// The desktop's standard controls (buttons, text fields, menus, scroll bars,
// tick boxes, message boxes) take their colours from a widget palette, not
// from the design system's appearance. This gives a widget tree, with the
// menus and popups it owns, the palette of the appearance it is drawn in, and
// keeps it so when the program's appearance changes.
namespace ControlPalette {

void follow(QWidget* root);
// Sets it once more (after the tree's forced appearance changed).
void apply(QWidget* root);

} // namespace ControlPalette
} // namespace sprylo
