#pragma once

#include "Storage/DiskItemImpact.h"
#include "UI/Components/TextLabel.h"

#include <QWidget>

namespace sprylo {

// The small capsule that says what removing an item costs: "Rebuilds by
// itself", "Check first" or "Keep", in the level's colour on a faint capsule
// of it, always at its natural size.
class ImpactChip : public QWidget {
    Q_OBJECT
public:
    explicit ImpactChip(DiskItemImpact::Level level, QWidget* parent = nullptr);

    DiskItemImpact::Level level() const { return m_level; }
    QString text() const { return label(m_level); }
    QColor color() const;

    static QString label(DiskItemImpact::Level level);
    static const PaletteColor& paletteColor(DiskItemImpact::Level level);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DiskItemImpact::Level m_level;
};

} // namespace sprylo
