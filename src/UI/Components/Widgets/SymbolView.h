#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QWidget>

namespace sprylo {

// One symbol drawn in a colour that follows the appearance, centred in a
// frame (by default the square that suits text of the symbol's size).
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& name, double pixelSize, ColorRole color, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    void setColorRole(ColorRole color);
    QColor color() const { return m_color(Appearance::of(this)); }
    void setFrameSize(QSizeF size);
    // Turns the symbol about its centre (degrees, clockwise).
    void setRotation(double degrees);
    double rotation() const { return m_rotation; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    double m_pixelSize;
    ColorRole m_color;
    QSizeF m_frame;
    double m_rotation = 0;
};

} // namespace sprylo
