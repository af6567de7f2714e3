/*
 * Carries a file's standing in the move to the Trash through model data: no status is stored as an
 * invalid QVariant and reads back as none.
 */
#include "UI/Storage/TrashStatusRole.h"

#include <QModelIndex>

namespace sprylo {

std::optional<TrashRunController::Status> trashStatus(const QModelIndex& index)
{
    const QVariant value = index.data(TrashStatusRole);
    if (!value.isValid())
        return std::nullopt;
    return value.value<TrashRunController::Status>();
}

QVariant trashStatusValue(std::optional<TrashRunController::Status> status)
{
    return status ? QVariant::fromValue(*status) : QVariant();
}

} // namespace sprylo
