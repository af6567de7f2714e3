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
    // The increased-contrast border's width (0 with standard contrast).
    double borderWidth() const;

    // A widget drawn again and again (a spinner's step, a count) that stands
    // on the flat middle of a card, clear of its corners and border, with
    // only plain holders between them, lies on the card's colour alone: it
    // can fill itself with that colour and be drawn without anything under it.
    static bool holdsOnPlainMiddle(const QWidget* widget);
    // Marks `widget` as drawing its own background where it stands so; call
    // it before asking for the widget to be drawn.
    static void takeOwnBackdrop(QWidget* widget);
    // First in the paint event of a widget that takes its own backdrop: fills
    // it with the card's colour in `appearance`. False when it no longer
    // stands on a plain middle: what is under it is then drawn again, and
    // the widget draws nothing now.
    static bool paintOwnBackdrop(QWidget* widget, QPainter& painter, Appearance appearance);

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
