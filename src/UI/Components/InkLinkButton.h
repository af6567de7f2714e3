#pragma once

#include "UI/Components/TextLabel.h"

#include <QAbstractButton>

namespace sprylo {

// A link-like text button: semibold, in the accent text colour, underlined
// while the pointer is over it, fainter while pressed.
class InkLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit InkLinkButton(const QString& text, QWidget* parent = nullptr, double fontSize = 13);

    // The desktop's plain link look (blue, regular weight) at a given size.
    void setSystemLinkStyle(double fontSize);

    bool isHovering() const { return m_hovering; }
    bool isUnderlined() const { return m_hovering; }
    QColor drawnColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    ColorRole m_color;
    bool m_hovering = false;
};

} // namespace sprylo
