#pragma once

#include <QProxyStyle>

namespace sprylo {

// The desktop style with the edges the program needs on its standard
// controls: a text field's edge stands out from the page in every appearance
// (the desktop's own edge is darker than the dark page and vanishes), a tick
// box's edge likewise, push buttons drawn as the program's own, and no
// focus mark of a control's own, as the window draws one focus ring for
// every control. The menu bar never keeps the keyboard for itself: Escape
// from one of its menus, or Alt pressed alone, leaves the keyboard on the
// control that had it, where the ring shows, rather than on a title that
// the desktop style draws like any other.
class ControlStyle : public QProxyStyle {
    Q_OBJECT
public:
    ControlStyle();

    // Installs it as the program's style once.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

} // namespace sprylo
