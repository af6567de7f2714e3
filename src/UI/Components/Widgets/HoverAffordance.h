#pragma once

#include "UI/Components/Widgets/PointingHandCursor.h"

namespace sprylo {

// The hover highlight of clickable rows: while enabled and under the pointer,
// a faint rounded background behind the row and the pointing-hand cursor.
class HoverAffordance : public PointingHandCursor {
    Q_OBJECT
public:
    HoverAffordance(QWidget* target, double cornerRadius, bool enabled = true);

    bool isEnabled() const { return m_enabled; }
    // Disabling stops the highlight at once; the next hover event restores the cursor.
    void setEnabled(bool enabled);
    bool isHighlighted() const { return m_enabled && m_hovering; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hoverChanged(bool hovering) override;

private:
    double m_cornerRadius;
    bool m_enabled;
};

} // namespace sprylo
