#pragma once

#include "UI/DesignSystem/Appearance.h"

#include <QWidget>

class QPainter;
class QVBoxLayout;

namespace sprylo {

// The card that holds a group of content: the surface colour in a rounded
// rectangle with continuous corners, the content padded and kept at the
// leading edge, the card as wide as it is offered. Under increased contrast a
// thin border outlines it.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* content = nullptr, double padding = 16, double cornerRadius = 14, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    double padding() const { return m_padding; }
    double cornerRadius() const { return m_cornerRadius; }
    // The increased-contrast border's width (0 with standard contrast), and
    // its width where it shows.
    double borderWidth() const;
    static constexpr double widestBorder = 1.5;

    // Paints the card's surface (and its border under increased contrast),
    // for widgets that draw as a card without holding one.
    static void paintSurface(QPainter& painter, const QRectF& rect, double cornerRadius, Appearance appearance);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_padding;
    double m_cornerRadius;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

// Wraps a widget in a card.
Card* card(QWidget* content, double padding = 16, double cornerRadius = 14);

} // namespace sprylo
