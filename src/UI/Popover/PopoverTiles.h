#pragma once

#include "Core/PressureLevel.h"
#include "UI/Components/Widgets/HoverButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/Popover/PopoverRules.h"

#include <QAbstractButton>
#include <QVariantAnimation>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace sprylo {

class MeterBar;

// The tray popover's own controls: its tiles and rows, the one-click fix's
// button, the footer's buttons, the disk badge and the floating
// explanation. Each draws what it is given; the popover view places them.
namespace PopoverTiles {

// A column or a row laid out in `owner`, with its spacing and margins.
QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins = {});
QHBoxLayout* row(QWidget* owner, int spacing, const QMargins& margins = {});

// A one-line label that shrinks its font, down to a share of its size, before
// it elides. Its height stays that of the full size, so a tile keeps its height.
class FittingLabel : public TextLabel {
public:
    FittingLabel(const QFont& font, double minimumScale, ColorRole color, QWidget* parent);
    void setFittingText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QFont m_base;
    double m_minimumScale;
};

// The popover's clickable surfaces: a faint wash of the label colour while
// hovered (0.045) or pressed (0.09), easing in over 0.12 s unless motion is
// reduced. A tile draws the card surface under it; a quiet row a hairline
// border instead.
class TileButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { card, bordered };

    TileButton(double cornerRadius, Look look, QWidget* parent);

    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

Q_SIGNALS:
    void hoverChanged(bool hovering);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The focus ring shows only for focus that came from the keyboard.
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void setHovering(bool hovering);

    double m_radius;
    Look m_look;
    bool m_hovering = false;
    bool m_keyboardFocus = false;
    double m_hover = 0;
    QVariantAnimation m_fade;
};

// One instrument tile: its label, the figure, a line of detail and a meter.
class MiniStat : public TileButton {
public:
    explicit MiniStat(QWidget* parent);
    void setContent(const PopoverRules::TileContent& content);

    PopoverRules::TileContent content;
    FittingLabel* label;
    FittingLabel* value;
    FittingLabel* detail;
    MeterBar* meter;
};

// A one-line button with a symbol, a title, an optional detail and a chevron.
TileButton* quietRow(const QString& title, const std::optional<QString>& detail, const QString& symbol, const PaletteColor& color,
                     const QString& hint, QWidget* parent);
// The card that asks the user to look at one thing: its symbol, title,
// second line and a chevron.
TileButton* attentionRow(const PopoverRules::Attention& attention, QWidget* parent);

// The one-click fix: the reason's texts and its action's pill on the fill colour.
class SpryloNowButton : public QAbstractButton {
public:
    SpryloNowButton(const SpryloNowReason& reason, PressureLevel level, QWidget* parent);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

    TextLabel* title;
    TextLabel* pill;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ColorRole m_fill;
    ColorRole m_foreground;
};

// A footer button: a symbol, with a title or alone, washed while hovered.
class FooterButton : public HoverButton {
public:
    FooterButton(const QString& symbol, const QString& title, ColorRole color, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    ColorRole m_color;
};

// The drive badge on the header gauge when the sentence is about the disk.
class DiskBadge : public QWidget {
public:
    explicit DiskBadge(QWidget* parent);
    const PaletteColor* color = &Palette::warning;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The explanation of a hovered tile: white text on the ink colour, floating
// over the rows under the tiles. It takes no clicks.
class Explanation : public QWidget {
public:
    explicit Explanation(QWidget* parent);
    TextLabel* title;
    TextLabel* text;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace PopoverTiles
} // namespace sprylo
