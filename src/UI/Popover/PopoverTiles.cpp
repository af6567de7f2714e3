#include "UI/Popover/PopoverTiles.h"

#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sprylo::PopoverTiles {

namespace {

ColorRole roleOr(const PaletteColor* color, ColorRole fallback)
{
    return color ? ColorRoles::of(*color) : std::move(fallback);
}

// A button's parts draw only: the button takes every click.
void passClicksThrough(QWidget* button)
{
    for (QWidget* part : button->findChildren<QWidget*>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The bolt on the one-click fix's button, on a faint tile of its colour.
class BoltTile : public QWidget {
public:
    BoltTile(ColorRole fg, QWidget* parent)
        : QWidget(parent)
        , m_fg(std::move(fg))
    {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fg = m_fg(Appearance::of(this));
        p.fillPath(Shapes::continuousRoundedRect(rect(), 8), withOpacity(fg, 0.14));
        const double side = Symbol::boxSide(14);
        Symbol::paint(p, QRectF((28 - side) / 2, (28 - side) / 2, side, side), QStringLiteral("bolt.fill"), fg);
    }

private:
    ColorRole m_fg;
};

} // namespace

QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(QWidget* owner, int spacing, const QMargins& margins)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// ---- FittingLabel

FittingLabel::FittingLabel(const QFont& font, double minimumScale, ColorRole color, QWidget* parent)
    : TextLabel(QString(), font, std::move(color), parent)
    , m_base(font)
    , m_minimumScale(minimumScale)
{
    setElided(true);
}

void FittingLabel::setFittingText(const QString& text)
{
    setText(text);
    fit();
}

QSize FittingLabel::sizeHint() const
{
    return QSize(QFontMetrics(m_base).horizontalAdvance(text()) + 1, QFontMetrics(m_base).height());
}

QSize FittingLabel::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(m_base).height());
}

void FittingLabel::resizeEvent(QResizeEvent* event)
{
    TextLabel::resizeEvent(event);
    fit();
}

void FittingLabel::fit()
{
    const int base = m_base.pixelSize();
    const int smallest = std::max(1, int(std::lround(base * m_minimumScale)));
    QFont f = m_base;
    for (int px = base; px > smallest; --px) {
        f.setPixelSize(px);
        if (QFontMetricsF(f).horizontalAdvance(text()) <= contentsRect().width())
            break;
        f.setPixelSize(px - 1);
    }
    if (f != font())
        setFont(f);
}

// ---- TileButton

TileButton::TileButton(double cornerRadius, Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_radius(cornerRadius)
    , m_look(look)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    m_fade.setDuration(120);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hover = v.toDouble();
        update();
    });
}

QSize TileButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize();
}

QSize TileButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize();
}

bool TileButton::hasHeightForWidth() const
{
    return layout() && layout()->hasHeightForWidth();
}

int TileButton::heightForWidth(int w) const
{
    return layout() ? layout()->totalHeightForWidth(w) : -1;
}

void TileButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void TileButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void TileButton::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void TileButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const QRectF r = rect();
    if (m_look == Look::card) {
        Card::paintSurface(p, r, m_radius, a);
    } else {
        p.setPen(QPen(SystemColor::quaternary(a), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Shapes::continuousRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5));
    }
    const double wash = isDown() ? 0.09 : 0.045 * m_hover;
    if (wash > 0)
        p.fillPath(Shapes::continuousRoundedRect(r, m_radius), withOpacity(SystemColor::primary(a), wash));
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(withOpacity(SystemColor::blue(a), 0.7), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Shapes::continuousRoundedRect(r.adjusted(1, 1, -1, -1), m_radius - 1));
    }
}

void TileButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_fade.stop();
    if (Appearance::of(this).reduceMotion()) {
        m_hover = hovering ? 1 : 0;
        update();
    } else {
        m_fade.setStartValue(m_hover);
        m_fade.setEndValue(hovering ? 1.0 : 0.0);
        m_fade.start();
    }
    Q_EMIT hoverChanged(hovering);
}

// ---- MiniStat

MiniStat::MiniStat(QWidget* parent)
    : TileButton(11, Look::card, parent)
{
    auto* stack = column(this, 4, QMargins(11, 11, 11, 11));
    auto* top = new QHBoxLayout;
    top->setSpacing(Spacing::xxxs);
    label = new FittingLabel(Fonts::system(TextStyle::footnote), 0.85, ColorRoles::secondary(), this);
    top->addWidget(label, 1);
    top->addWidget(new SymbolView(QStringLiteral("info.circle"), 9.5, ColorRoles::tertiary(), this));
    stack->addLayout(top);
    value = new FittingLabel(Fonts::withTabularDigits(Fonts::system(TextStyle::figure, QFont::DemiBold)), 0.7,
                             ColorRoles::primary(), this);
    stack->addWidget(value);
    detail = new FittingLabel(Fonts::withTabularDigits(Fonts::system(TextStyle::footnote)), 0.75, ColorRoles::secondary(), this);
    stack->addWidget(detail);
    stack->addSpacing(Spacing::xxxs);
    meter = new MeterBar(0, ColorRoles::secondary(), MeterBar::levelStyle(), this);
    meter->setFixedHeight(4);
    stack->addWidget(meter);
    stack->addStretch(1);
    passClicksThrough(this);
}

void MiniStat::setContent(const PopoverRules::TileContent& c)
{
    if (c == content && !label->text().isEmpty())
        return; // the reading did not change what the tile shows
    content = c;
    label->setFittingText(c.label);
    value->setFittingText(c.value);
    value->setColorRole(roleOr(c.valueColor, ColorRoles::primary()));
    detail->setFittingText(c.detail);
    detail->setColorRole(roleOr(c.detailColor, ColorRoles::secondary()));
    meter->setFraction(c.meterFraction);
    meter->setFill(c.meterColor ? ColorRoles::of(*c.meterColor)
                                : ColorRole([](Appearance a) { return withOpacity(SystemColor::secondary(a), 0.6); }));
    setAccessibleName(c.accessibilityLabel);
    setAccessibleDescription(c.accessibilityHint);
}

// ---- Rows

TileButton* quietRow(const QString& title, const std::optional<QString>& detail, const QString& symbol, const PaletteColor& color,
                     const QString& hint, QWidget* parent)
{
    auto* button = new TileButton(10, TileButton::Look::bordered, parent);
    auto* line = row(button, 8, QMargins(11, 8, 11, 8));
    auto* icon = new SymbolView(symbol, 12, ColorRoles::of(color), button);
    icon->setFrameSize(QSizeF(18, Symbol::boxSide(12)));
    line->addWidget(icon);
    const QFont font = Fonts::system(TextStyle::callout);
    auto* words = new QHBoxLayout;
    words->setSpacing(Spacing::xxs);
    auto* titleLabel = new TextLabel(title, font, ColorRoles::primary(), button);
    titleLabel->setElided(true);
    words->addWidget(titleLabel);
    if (detail) {
        words->addWidget(new TextLabel(QStringLiteral("·"), font, ColorRoles::secondary(), button));
        auto* detailLabel = new TextLabel(*detail, Fonts::withTabularDigits(font), ColorRoles::secondary(), button);
        detailLabel->setElided(true);
        words->addWidget(detailLabel);
    }
    line->addLayout(words);
    line->addStretch(1);
    line->addSpacing(Spacing::xs);
    line->addWidget(new SymbolView(QStringLiteral("chevron.right"), 9, ColorRoles::tertiary(), button));
    passClicksThrough(button);
    button->setAccessibleName(detail ? title + QStringLiteral(", ") + *detail : title);
    button->setAccessibleDescription(hint);
    return button;
}

TileButton* attentionRow(const PopoverRules::Attention& attention, QWidget* parent)
{
    auto* button = new TileButton(12, TileButton::Look::card, parent);
    auto* line = row(button, 10, QMargins(11, 11, 11, 11));
    auto* symbol = new SymbolView(attention.symbolName, 15, ColorRoles::of(*attention.color), button);
    symbol->setFrameSize(QSizeF(20, Symbol::boxSide(15)));
    line->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::hairline);
    auto* title = new TextLabel(attention.title, Fonts::system(TextStyle::callout, QFont::Medium), ColorRoles::primary(), button);
    title->setWrapping(true);
    texts->addWidget(title);
    const QString second = PopoverRules::attentionSecondLine(attention);
    if (!second.isEmpty()) {
        auto* secondLabel = new TextLabel(second, Fonts::system(TextStyle::caption), ColorRoles::secondary(), button);
        secondLabel->setWrapping(true);
        texts->addWidget(secondLabel);
    }
    line->addLayout(texts, 1);
    line->addSpacing(Spacing::xs);
    line->addWidget(new SymbolView(QStringLiteral("chevron.right"), 10, ColorRoles::tertiary(), button), 0, Qt::AlignVCenter);
    passClicksThrough(button);
    button->setAccessibleName(second.isEmpty() ? attention.title : attention.title + QStringLiteral(". ") + second);
    button->setAccessibleDescription(QStringLiteral("Opens Sprylo"));
    return button;
}

// ---- SpryloNowButton

SpryloNowButton::SpryloNowButton(const SpryloNowReason& reason, PressureLevel level, QWidget* parent)
    : QAbstractButton(parent)
{
    const bool urgent = level == PressureLevel::critical;
    m_fill = urgent ? ColorRoles::of(Palette::criticalFill) : ColorRoles::of(Palette::accent);
    const ColorRole fg = urgent ? ColorRoles::fixed(Qt::white) : ColorRoles::of(Palette::onAccent);
    m_foreground = fg;
    setFocusPolicy(Qt::TabFocus);
    auto* line = row(this, 10, QMargins(11, 11, 11, 11));
    auto* bolt = new BoltTile(fg, this);
    line->addWidget(bolt, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::hairline);
    title = new TextLabel(reason.title, Fonts::system(TextStyle::callout, QFont::DemiBold), fg, this);
    title->setWrapping(true);
    texts->addWidget(title);
    auto* detail = new TextLabel(
        reason.detail, Fonts::system(TextStyle::caption), [fg](Appearance a) { return withOpacity(fg(a), 0.9); }, this);
    detail->setWrapping(true);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    line->addSpacing(Spacing::xs);
    pill = new TextLabel(reason.action, Fonts::system(TextStyle::caption, QFont::DemiBold), m_fill, this);
    pill->setContentsMargins(Spacing::s, Spacing::xxs, Spacing::s, Spacing::xxs);
    pill->setAutoFillBackground(false);
    line->addWidget(pill, 0, Qt::AlignVCenter);
    passClicksThrough(this);
    setAccessibleName(reason.title + QStringLiteral(". ") + reason.detail);
    setAccessibleDescription(reason.action);
}

QSize SpryloNowButton::sizeHint() const
{
    return layout()->sizeHint();
}

int SpryloNowButton::heightForWidth(int w) const
{
    return layout()->totalHeightForWidth(w);
}

void SpryloNowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    QColor fill = m_fill(a);
    if (isDown())
        fill = fill.lighter(115);
    p.fillPath(Shapes::continuousRoundedRect(rect(), 12), fill);
    p.fillPath(Shapes::continuousRoundedRect(QRectF(pill->geometry()), 6), m_foreground(a));
}

// ---- FooterButton

FooterButton::FooterButton(const QString& symbol, const QString& title, ColorRole color, QWidget* parent)
    : HoverButton(parent)
    , m_symbol(symbol)
    , m_color(std::move(color))
{
    setText(title);
    setFont(Fonts::system(TextStyle::callout));
    setFocusPolicy(Qt::TabFocus);
}

QSize FooterButton::sizeHint() const
{
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 5;
    return QSize(8 + 18 + textWidth + 8, 24);
}

void FooterButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    if (isDown() || isHovering() || hasFocus())
        p.fillPath(Shapes::continuousRoundedRect(rect(), 6), withOpacity(SystemColor::primary(a), isDown() ? 0.12 : 0.07));
    const QColor color = m_color(a);
    const double box = Symbol::boxSide(12);
    Symbol::paint(p, QRectF(8 + (18 - box) / 2, (height() - box) / 2, box, box), m_symbol, color);
    if (!text().isEmpty()) {
        p.setPen(color);
        p.setFont(font());
        p.drawText(QRectF(8 + 18 + 5, 0, width() - 31, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

// ---- DiskBadge

DiskBadge::DiskBadge(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DiskBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::surface.resolve(a));
    p.drawEllipse(QRectF(rect()));
    Symbol::paint(p, QRectF(rect()).adjusted(3, 3, -3, -3), QStringLiteral("internaldrive.fill"), color->resolve(a));
}

// ---- Explanation

Explanation::Explanation(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* stack = column(this, 3, QMargins(11, 9, 11, 9));
    title = new TextLabel(QString(), Fonts::system(TextStyle::callout, QFont::DemiBold), ColorRoles::fixed(Qt::white), this);
    stack->addWidget(title);
    text = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::fixed(QColor(255, 255, 255, 204)), this);
    text->setWrapping(true);
    stack->addWidget(text);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 46));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
}

void Explanation::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::continuousRoundedRect(rect(), 9), Palette::ink.in(this));
}

} // namespace sprylo::PopoverTiles
