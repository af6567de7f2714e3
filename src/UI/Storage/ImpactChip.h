#pragma once

#include "Storage/Breakdown/DiskItemImpact.h"
#include "UI/Components/Widgets/CapsuleLabel.h"

namespace sprylo {

// The small capsule that says what removing an item costs: "Rebuilds by
// itself", "Check first" or "Keep", in the level's colour on a faint capsule
// of it, always at its natural size.
class ImpactChip : public CapsuleLabel {
    Q_OBJECT
public:
    explicit ImpactChip(DiskItemImpact::Level level, QWidget* parent = nullptr);

    DiskItemImpact::Level level() const { return m_level; }

    static QString label(DiskItemImpact::Level level);
    static const PaletteColor& paletteColor(DiskItemImpact::Level level);

private:
    DiskItemImpact::Level m_level;
};

} // namespace sprylo
