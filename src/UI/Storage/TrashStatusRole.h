#pragma once

#include "Storage/Trash/Controllers/TrashRunController.h"

#include <QVariant>

#include <optional>

class QModelIndex;

namespace sprylo {

// The role under which a row of files tells how its files stand in the move
// to the Trash (nothing while the move does not concern them). The lists
// announce every change of it, so their views draw the boxes again.
inline constexpr int TrashStatusRole = Qt::UserRole + 101;
// What a row answers under `TrashStatusRole`, and what a list gives for a status.
std::optional<TrashRunController::Status> trashStatus(const QModelIndex& index);
QVariant trashStatusValue(std::optional<TrashRunController::Status> status);

} // namespace sprylo
