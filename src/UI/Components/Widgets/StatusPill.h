#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QWidget>

namespace sprylo {

// A small capsule that names a state in the state's colour: a dot and the text.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(const QString& text, ColorRole color, QWidget* parent = nullptr);
    StatusPill(const QString& text, const PaletteColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QColor color() const { return m_color(Appearance::of(this)); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    ColorRole m_color;
};

} // namespace sprylo
