#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include "UI/Components/Widgets/HoverButton.h"

namespace sprylo {

// A link-like text button: semibold, in the accent text colour, underlined
// while the pointer is over it, fainter while pressed.
class InkLinkButton : public HoverButton {
    Q_OBJECT
public:
    explicit InkLinkButton(const QString& text, QWidget* parent = nullptr, double fontSize = 13);

    // The desktop's plain link look (blue, regular weight) at a given size.
    void setSystemLinkStyle(double fontSize);

    bool isUnderlined() const { return isHovering(); }
    QColor drawnColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ColorRole m_color;
};

} // namespace sprylo
