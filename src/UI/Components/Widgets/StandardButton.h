#pragma once

#include "UI/Components/Widgets/HoverButton.h"
#include "UI/Components/Widgets/PrimaryButton.h"

namespace sprylo {

// The plain bordered button of secondary actions ("Quit apps", "Turn on",
// "Open Storage"): the text in the primary colour on the card surface with a
// thin border, in the appearance it is drawn in. Sizes as the primary button's.
class StandardButton : public HoverButton {
    Q_OBJECT
public:
    using ControlSize = PrimaryButton::ControlSize;

    explicit StandardButton(const QString& text, ControlSize size = ControlSize::regular, QWidget* parent = nullptr);

    // A symbol drawn before the title; empty for none.
    void setSymbolName(const QString& name);
    QString symbolName() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ControlSize m_size;
    QString m_symbol;
};

} // namespace sprylo
