#pragma once

#include "UI/Components/Widgets/HoverButton.h"

namespace sprylo {

// A mini switch: a 24 × 14 point track, blue with the knob at the end while
// checked; its text, when it has one, stands before it.
class MiniSwitch : public HoverButton {
    Q_OBJECT
public:
    explicit MiniSwitch(const QString& text = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace sprylo
