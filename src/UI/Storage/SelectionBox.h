#pragma once

#include "Storage/Controllers/StorageEngine.h"

#include <optional>

class QPainter;
class QRectF;

namespace sprylo {

class Appearance;

// The tick box at the front of a row of files that can go to the Trash (a
// cleanup rule's items, one item, a large file, an extra copy), as the list
// delegates paint it. It shows whether none, some or all of the row's files
// are ticked. While a move to the Trash concerns the row's files it shows how
// far the move came instead: a box at half opacity while they wait, a
// spinner while one of them moves, a check mark once they are all moved.
namespace SelectionBox {

enum class State { none, some, all };

inline constexpr double side = 18;

// The symbol drawn for the box; empty while a move shows its progress instead.
QString symbolName(State state, std::optional<TrashRunController::Status> status);
// Whether a click may change the ticks: not while held, nor while the move concerns the files.
bool takesClicks(std::optional<TrashRunController::Status> status, bool held);
// The opacity the box is drawn at: 0.35 while held, 0.5 while waiting.
double opacity(std::optional<TrashRunController::Status> status, bool held);

// Paints the box (or the move's spinner or check mark) centred in `box`.
void paint(QPainter& painter, const QRectF& box, State state, std::optional<TrashRunController::Status> status, bool held,
           Appearance appearance, int spinnerStep);

} // namespace SelectionBox

} // namespace sprylo
