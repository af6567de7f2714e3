#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QWidget>

namespace sprylo {

// A short text on a filled capsule: facts, counts and times shown as chips.
// It keeps to its natural size on one line.
class CapsuleLabel : public QWidget {
    Q_OBJECT
public:
    CapsuleLabel(const QString& text, const QFont& font, ColorRole textColor, ColorRole fill, double horizontalPadding = 7,
                 double verticalPadding = 2, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor fillColor() const { return m_fill(Appearance::of(this)); }
    QColor textColor() const { return m_textColor(Appearance::of(this)); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    ColorRole m_textColor;
    ColorRole m_fill;
    double m_padX;
    double m_padY;
};

} // namespace sprylo
