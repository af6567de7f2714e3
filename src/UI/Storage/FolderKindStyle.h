#pragma once

#include "Storage/Explorer/HomeFolderLabels.h"
#include "UI/Components/Widgets/TextLabel.h"

#include <QString>

#include <optional>

namespace sprylo {

// How the folder views draw a kind of home-folder data: the colour of its
// tiles, rows and legend chip, and its name in the legend. No kind is drawn
// in the neutral secondary colour and has no name.
namespace FolderKindStyle {

ColorRole color(std::optional<HomeFolderLabels::Kind> kind);
QString name(HomeFolderLabels::Kind kind);
// Every kind, in the order the legend lists them.
const QList<HomeFolderLabels::Kind>& all();

} // namespace FolderKindStyle
} // namespace sprylo
