#pragma once

#include <QProxyStyle>

namespace sprylo {

// The desktop style with the edges the program needs on its standard
// controls: a text field's edge stands out from the page in every appearance
// (the desktop's own edge is darker than the dark page and vanishes), a tick
// box's edge likewise, push buttons drawn as the program's own, and no
// focus mark of a control's own, as the window draws one focus ring for
// every control.
class ControlStyle : public QProxyStyle {
    Q_OBJECT
public:
    ControlStyle();

    // Installs it as the program's style once.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace sprylo
