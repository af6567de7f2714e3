/*
 * Builds a push button at one of three text sizes, with or without a symbol. A symbol button
 * starts with a transparent picture that only reserves the room; the real one is made in its paint
 * event and made again when the appearance differs from the one last drawn.
 */
#include "UI/Storage/StandardButton.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"

#include <QPushButton>

#include <optional>

namespace sprylo {

namespace {

// Redraws its symbol whenever the appearance it is drawn in has changed.
class SymbolPushButton : public QPushButton {
public:
    SymbolPushButton(const QString& text, const QString& symbol) : QPushButton(text), m_symbol(symbol) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const Appearance a = Appearance::of(this);
        // Empty before the first paint, so the symbol is made then. The test also stops a loop:
        // setIcon() asks for another paint, which finds the appearance unchanged.
        if (m_drawnIn != a) {
            m_drawnIn = a;
            const double side = iconSize().height();
            setIcon(QIcon(Symbol::pixmap(m_symbol, side, SystemColor::primary(a), devicePixelRatio())));
        }
        QPushButton::paintEvent(event);
    }

private:
    QString m_symbol;
    std::optional<Appearance> m_drawnIn;
};

} // namespace

QPushButton* standardButton(const QString& text, ControlSize size, const QString& symbol)
{
    // Made without a parent: the caller has to give it one, directly or through a layout.
    QPushButton* button = symbol.isEmpty() ? new QPushButton(text) : new SymbolPushButton(text, symbol);
    switch (size) {
    case ControlSize::mini: button->setFont(Fonts::system(10)); break;
    case ControlSize::small: button->setFont(Fonts::system(11)); break;
    case ControlSize::regular: button->setFont(Fonts::system(Fonts::body)); break;
    }
    if (!symbol.isEmpty()) {
        const int side = size == ControlSize::regular ? 14 : 12;
        button->setIconSize(QSize(side, side));
        // Room for the symbol before the first paint.
        button->setIcon(QIcon(Symbol::pixmap(symbol, side, Qt::transparent)));
    }
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace sprylo
