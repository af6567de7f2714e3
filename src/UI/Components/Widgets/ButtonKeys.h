#pragma once

namespace sprylo {

// Return and the keypad's Enter press the button that has the keyboard
// focus, as Space does (a sidebar item opens its section). They reach the
// focused button before any shortcut of the page, so a page's default button
// answers them only while the focus is elsewhere.
namespace ButtonKeys {

// Watches the program's key presses from now on; installing again does nothing.
void install();

} // namespace ButtonKeys
} // namespace sprylo
