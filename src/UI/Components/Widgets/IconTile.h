#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QWidget>

namespace sprylo {

// The rounded square behind a symbol that leads a card or a row.
//  - plain: a neutral tile with the symbol in the text colour;
//  - tinted: a soft gradient of the tint with a hairline edge, the symbol in the tint.
class IconTile : public QWidget {
    Q_OBJECT
public:
    enum class Style { plain, tinted };

    IconTile(QString symbol, double side, Style style, ColorRole tint = {}, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    Style m_style;
    ColorRole m_tint;
};

} // namespace sprylo
