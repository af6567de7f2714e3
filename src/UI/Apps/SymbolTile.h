#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QWidget>

namespace sprylo {

// A symbol centred on a filled square with continuous corners: the tinted
// icons of the summary tiles and the cards' headers.
class SymbolTile : public QWidget {
    Q_OBJECT
public:
    SymbolTile(const QString& symbol, double side, double cornerRadius, double symbolSize, ColorRole symbolColor, ColorRole fill,
               QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    double m_radius;
    double m_symbolSize;
    ColorRole m_symbolColor;
    ColorRole m_fill;
};

} // namespace sprylo
