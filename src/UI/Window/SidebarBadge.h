#pragma once

#include "UI/DesignSystem/Appearance.h"

#include <QColor>
#include <QString>

namespace sprylo {

// A section that wants attention: the dot's colour and why.
struct SidebarBadge {
    // The colour is resolved in the appearance the dot is drawn in.
    enum class Tint { standardRed, warning, critical };

    Tint tint = Tint::critical;
    QString reason;

    QColor color(Appearance appearance) const;
    bool operator==(const SidebarBadge&) const = default;
};

} // namespace sprylo
