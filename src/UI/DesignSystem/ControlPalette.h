#pragma once

class QWidget;

namespace sprylo {

// The desktop's standard controls (buttons, text fields, menus, scroll bars,
// tick boxes, message boxes) take their colours from a widget palette, not
// from the design system's appearance. This gives a window, with the menus,
// popups and dialogs it owns, the palette of the appearance it is drawn in,
// and keeps it so when the appearance changes. It is the one road: every
// window (the main window, the guide, the popover, a sheet, a preview's
// frame) follows; the views in it take the window's palette and set none of
// their own.
namespace ControlPalette {

void follow(QWidget* window);
// Sets it once more (after the tree's forced appearance changed).
void apply(QWidget* root);

} // namespace ControlPalette
} // namespace sprylo
