#include "UI/Popover/PopoverView.h"

#include "Core/ByteFormat.h"
#include "Storage/DiskSpaceRule.h"
#include "UI/Components/FocusRing.h"
#include "UI/Components/ActivitySpinner.h"
#include "UI/Components/MeterBar.h"
#include "UI/Components/Card.h"
#include "UI/Components/HoverButton.h"
#include "UI/Components/InstrumentGauge.h"
#include "UI/Components/SymbolView.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/PressureColors.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Memory/HistoryChartView.h"
#include "UI/Memory/ProcessListView.h"
#include "UI/Popover/GaugeTipCard.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins = {})
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(QWidget* owner, int spacing, const QMargins& margins = {})
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

ColorRole roleOr(const PaletteColor* color, ColorRole fallback)
{
    return color ? ColorRoles::of(*color) : std::move(fallback);
}

// A one-line label that shrinks its font, down to a share of its size, before
// it elides. Its height stays that of the full size, so a tile keeps its height.
class FittingLabel : public TextLabel {
public:
    FittingLabel(const QFont& font, double minimumScale, ColorRole color, QWidget* parent)
        : TextLabel(QString(), font, std::move(color), parent), m_base(font), m_minimumScale(minimumScale)
    {
        setElided(true);
    }
    void setFittingText(const QString& text)
    {
        setText(text);
        fit();
    }
    QSize sizeHint() const override
    {
        return QSize(QFontMetrics(m_base).horizontalAdvance(text()) + 1, QFontMetrics(m_base).height());
    }
    QSize minimumSizeHint() const override { return QSize(0, QFontMetrics(m_base).height()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        TextLabel::resizeEvent(event);
        fit();
    }

private:
    void fit()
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

    QFont m_base;
    double m_minimumScale;
};

// The popover's clickable surfaces: a faint wash of the label colour while
// hovered (0.045) or pressed (0.09), easing in over 0.12 s unless motion is
// reduced. A tile draws the card surface under it; a quiet row a hairline
// border instead.
class TileButton : public QAbstractButton {
public:
    enum class Look { card, bordered };

    TileButton(double cornerRadius, Look look, QWidget* parent)
        : QAbstractButton(parent), m_radius(cornerRadius), m_look(look)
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

    std::function<void(bool)> onHover;
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout() ? layout()->totalHeightForWidth(w) : -1; }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        setHovering(true);
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        setHovering(false);
    }
    // The focus ring shows only for focus that came from the keyboard.
    void focusInEvent(QFocusEvent* event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }
    void paintEvent(QPaintEvent*) override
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

private:
    void setHovering(bool hovering)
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
        if (onHover)
            onHover(hovering);
    }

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
    explicit MiniStat(QWidget* parent) : TileButton(11, Look::card, parent)
    {
        auto* stack = column(this, 4, QMargins(11, 11, 11, 11));
        auto* top = new QHBoxLayout;
        top->setSpacing(Spacing::xxxs);
        label = new FittingLabel(Fonts::system(TextStyle::footnote), 0.85, ColorRoles::secondary(), this);
        top->addWidget(label, 1);
        top->addWidget(new SymbolView(QStringLiteral("info.circle"), 9.5, ColorRoles::tertiary(), this));
        stack->addLayout(top);
        value = new FittingLabel(Fonts::withTabularDigits(Fonts::system(TextStyle::figure, QFont::DemiBold)), 0.7, ColorRoles::primary(), this);
        stack->addWidget(value);
        detail = new FittingLabel(Fonts::withTabularDigits(Fonts::system(TextStyle::footnote)), 0.75, ColorRoles::secondary(), this);
        stack->addWidget(detail);
        stack->addSpacing(Spacing::xxxs);
        meter = new MeterBar(0, ColorRoles::secondary(), MeterBar::levelStyle(), this);
        meter->setFixedHeight(4);
        stack->addWidget(meter);
        stack->addStretch(1);
        for (QWidget* part : findChildren<QWidget*>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setContent(const PopoverView::TileContent& c)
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

    PopoverView::TileContent content;
    FittingLabel* label;
    FittingLabel* value;
    FittingLabel* detail;
    MeterBar* meter;
};

// A one-line button with a symbol, a title, an optional detail and a chevron.
TileButton* quietRow(const QString& title, const std::optional<QString>& detail, const QString& symbol,
                     const PaletteColor& color, const QString& hint, QWidget* parent)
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
    for (QWidget* part : button->findChildren<QWidget*>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->setAccessibleName(detail ? title + QStringLiteral(", ") + *detail : title);
    button->setAccessibleDescription(hint);
    return button;
}

// The one-click fix: the reason's texts and its action's pill on the fill colour.
class SpryloNowButton : public QAbstractButton {
public:
    SpryloNowButton(const SpryloNowReason& reason, PressureLevel level, QWidget* parent)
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
        auto* detail = new TextLabel(reason.detail, Fonts::system(TextStyle::caption),
                                     [fg](Appearance a) { return withOpacity(fg(a), 0.9); }, this);
        detail->setWrapping(true);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        line->addSpacing(Spacing::xs);
        pill = new TextLabel(reason.action, Fonts::system(TextStyle::caption, QFont::DemiBold), m_fill, this);
        pill->setContentsMargins(Spacing::s, Spacing::xxs, Spacing::s, Spacing::xxs);
        pill->setAutoFillBackground(false);
        line->addWidget(pill, 0, Qt::AlignVCenter);
        for (QWidget* part : findChildren<QWidget*>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(reason.title + QStringLiteral(". ") + reason.detail);
        setAccessibleDescription(reason.action);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }
    QColor fillColor() const { return m_fill(Appearance::of(this)); }
    QColor foregroundColor() const { return m_foreground(Appearance::of(this)); }

    TextLabel* title;
    TextLabel* pill;

protected:
    void paintEvent(QPaintEvent*) override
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

private:
    class BoltTile : public QWidget {
    public:
        BoltTile(ColorRole fg, QWidget* parent) : QWidget(parent), m_fg(std::move(fg)) { setFixedSize(28, 28); }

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

    ColorRole m_fill;
    ColorRole m_foreground;
};

// A footer button: a symbol, with a title or alone, washed while hovered.
class FooterButton : public HoverButton {
public:
    FooterButton(const QString& symbol, const QString& title, ColorRole color, QWidget* parent)
        : HoverButton(parent), m_symbol(symbol), m_color(std::move(color))
    {
        setText(title);
        setFont(Fonts::system(TextStyle::callout));
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override
    {
        const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 5;
        return QSize(8 + 18 + textWidth + 8, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        if (isDown() || isHovering() || hasFocus())
            p.fillPath(Shapes::continuousRoundedRect(rect(), 6),
                       withOpacity(SystemColor::primary(a), isDown() ? 0.12 : 0.07));
        const QColor color = m_color(a);
        const double box = Symbol::boxSide(12);
        Symbol::paint(p, QRectF(8 + (18 - box) / 2, (height() - box) / 2, box, box), m_symbol, color);
        if (!text().isEmpty()) {
            p.setPen(color);
            p.setFont(font());
            p.drawText(QRectF(8 + 18 + 5, 0, width() - 31, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        }
    }

private:
    QString m_symbol;
    ColorRole m_color;
};

// The drive badge on the header gauge when the sentence is about the disk.
class DiskBadge : public QWidget {
public:
    explicit DiskBadge(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const PaletteColor* color = &Palette::warning;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::surface.resolve(a));
        p.drawEllipse(QRectF(rect()));
        Symbol::paint(p, QRectF(rect()).adjusted(3, 3, -3, -3), QStringLiteral("internaldrive.fill"), color->resolve(a));
    }
};

// The explanation of a hovered tile: white text on the ink colour, floating
// over the rows under the tiles. It takes no clicks.
class Explanation : public QWidget {
public:
    explicit Explanation(QWidget* parent) : QWidget(parent)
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
    TextLabel* title;
    TextLabel* text;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Shapes::continuousRoundedRect(rect(), 9), Palette::ink.in(this));
    }
};

} // namespace

// ---- Rules ---------------------------------------------------------------

const PaletteColor& PopoverView::diskColor(const VolumeCapacity& volume)
{
    if (DiskSpaceRule::isCritical(volume))
        return Palette::critical;
    return DiskSpaceRule::isLow(volume) ? Palette::warning : Palette::normal;
}

double PopoverView::usedFraction(const VolumeCapacity& volume)
{
    if (volume.totalBytes == 0)
        return 0;
    const uint64_t used = volume.availableBytes > volume.totalBytes ? 0 : volume.totalBytes - volume.availableBytes;
    return double(used) / double(volume.totalBytes);
}

QString PopoverView::percentFree(const VolumeCapacity& volume)
{
    const double free = (1 - usedFraction(volume)) * 100;
    if (free > 0 && free < 1)
        return QStringLiteral("Under 1%");
    return QString::number(std::lround(free)) + QLatin1Char('%');
}

PopoverView::Status PopoverView::status(const MemorySnapshot& snapshot, const std::optional<VolumeCapacity>& volume)
{
    switch (snapshot.pressureLevel) {
    case PressureLevel::warning:
        return {QStringLiteral("Under pressure"), QStringLiteral("The system is working to keep up. You may notice slowdowns."),
                false, &Palette::warning};
    case PressureLevel::critical:
        return {QStringLiteral("Out of headroom"), QStringLiteral("The system may start closing apps. Quit something large."),
                false, &Palette::critical};
    case PressureLevel::normal:
        break;
    }
    if (volume && DiskSpaceRule::isLow(*volume)) {
        const uint64_t needed = DiskSpaceRule::neededFreeBytes(volume->totalBytes);
        const QString detail = QStringLiteral("Memory is fine. ") + ByteFormat::diskCapacity(needed - volume->availableBytes)
            + QStringLiteral(" more free space would give the system room to work.");
        if (DiskSpaceRule::isCritical(*volume))
            return {QStringLiteral("Disk is almost full"), detail, true, &Palette::critical};
        return {QStringLiteral("Disk space is low"), detail, true, &Palette::warning};
    }
    return {QStringLiteral("Running smoothly"), QStringLiteral("The system has room to work."), false, &Palette::normal};
}

PopoverView::TileContent PopoverView::tile(Tile which, const MemorySnapshot& s, const MemoryActivity& activity,
                                           const std::optional<VolumeCapacity>& volume)
{
    TileContent c;
    const QString percent = QString::number(std::lround(s.pressurePercent));
    switch (which) {
    case Tile::memory: {
        const PaletteColor& pressure = PressureColors::of(s.pressureLevel);
        c.label = QStringLiteral("Memory pressure");
        c.value = percent + QLatin1Char('%');
        c.valueColor = s.pressureLevel == PressureLevel::normal ? nullptr : &pressure;
        c.detail = ByteFormat::memory(s.usedBytes(), s.totalBytes) + QStringLiteral(" used");
        c.meterFraction = s.pressurePercent / 100.0;
        c.meterColor = &pressure;
        c.accessibilityLabel = QStringLiteral("Memory pressure, ") + percent + QStringLiteral(" percent, ")
            + PressureColors::stateTitle(s.pressureLevel).toLower();
        c.accessibilityHint = QStringLiteral("Opens Memory in Sprylo");
        c.destination = AppDestination::of(SectionTab::memoryNow);
        break;
    }
    case Tile::swap: {
        const double rate = activity.swapBytesPerSecond();
        const bool moving = activity.isSwapping();
        c.label = QStringLiteral("Swap");
        c.value = ByteFormat::bytes(s.swapUsedBytes);
        c.valueColor = moving ? &Palette::warning : nullptr;
        c.detail = moving ? QStringLiteral("Moving ") + ByteFormat::roundedThroughput(rate) : QStringLiteral("Quiet now");
        c.detailColor = moving ? &Palette::warning : nullptr;
        c.meterFraction = std::min(double(s.swapUsedBytes) / double(std::max<uint64_t>(s.swapTotalBytes, 1)), 1.0);
        c.accessibilityLabel = c.label + QStringLiteral(", ") + c.value + QStringLiteral(", ") + c.detail;
        c.accessibilityHint = QStringLiteral("Opens Memory in Sprylo");
        c.destination = AppDestination::of(SectionTab::memoryNow);
        break;
    }
    case Tile::disk: {
        const VolumeCapacity v = volume.value_or(VolumeCapacity {});
        const bool low = DiskSpaceRule::isLow(v);
        c.label = QStringLiteral("Disk free");
        c.value = ByteFormat::diskBytes(v.availableBytes);
        c.valueColor = low ? &diskColor(v) : nullptr;
        c.detail = percentFree(v) + QStringLiteral(" of ") + ByteFormat::diskCapacity(v.totalBytes);
        c.detailColor = c.valueColor;
        c.meterFraction = usedFraction(v);
        c.meterColor = c.valueColor;
        c.accessibilityLabel = c.label + QStringLiteral(", ") + c.value + QStringLiteral(", ") + c.detail;
        c.accessibilityHint = QStringLiteral("Opens Storage in Sprylo");
        c.destination = AppDestination::of(SectionTab::storageCleanUp);
        break;
    }
    }
    return c;
}

QString PopoverView::explanation(Tile which, const std::optional<VolumeCapacity>& volume)
{
    switch (which) {
    case Tile::memory:
        return QStringLiteral("How hard the system is working to make room for your apps. Most of the RAM being in use "
                              "is normal: the system fills spare RAM with cached files and hands it back as apps need "
                              "it. Click to see which apps are using it.");
    case Tile::swap:
        return QStringLiteral("Memory the system has parked on the disk to make room. Swap that sits still is normal and "
                              "costs nothing. It slows your computer only while it’s moving, and this tile says when. "
                              "Click to see what’s using memory.");
    case Tile::disk:
        break;
    }
    const QString amount = volume ? QStringLiteral("about ") + ByteFormat::diskCapacity(DiskSpaceRule::neededFreeBytes(volume->totalBytes))
                                  : QStringLiteral("about 10% of the disk");
    return QStringLiteral("Space left on your system disk. The system needs ") + amount
        + QStringLiteral(" free for updates, logs and temporary files. Below that, your computer can slow down. "
                         "Click to see what’s taking space.");
}

bool PopoverView::showsVitals(std::optional<double> cpu, std::optional<double> chip)
{
    return (cpu && *cpu >= 60) || (chip && *chip >= 80);
}

QString PopoverView::vitalsText(std::optional<double> cpu, std::optional<double> chip)
{
    // A reading that is not a finite number is left out, like an absent one.
    if (cpu && !std::isfinite(*cpu))
        cpu.reset();
    if (chip && !std::isfinite(*chip))
        chip.reset();
    if (!showsVitals(cpu, chip))
        return {};
    QStringList parts;
    if (cpu)
        parts << QStringLiteral("CPU %1%").arg(std::lround(*cpu));
    if (chip)
        parts << QStringLiteral("Chip %1 °C").arg(std::lround(*chip));
    return parts.join(QStringLiteral(" · "));
}

PopoverView::Action PopoverView::action(const Inputs& in)
{
    if (in.spryloNowReason)
        return Action::spryloNow;
    if (in.attention)
        return Action::attention;
    if (in.clearableBytes > 999'999'999)
        return Action::clearable;
    return Action::none;
}

bool PopoverView::showsDiskRow(const Inputs& in)
{
    return in.spryloNowReason && in.volume && DiskSpaceRule::isLow(*in.volume);
}

QString PopoverView::attentionSecondLine(const Attention& attention)
{
    if (attention.subtitle)
        return *attention.subtitle;
    if (attention.otherCount == 1)
        return QStringLiteral("And 1 more thing to review");
    if (attention.otherCount >= 2)
        return QStringLiteral("And %1 more things to review").arg(attention.otherCount);
    return {};
}

// ---- The view ------------------------------------------------------------

PopoverView::PopoverView(GaugeImage gaugeImage, TileHover::Schedule hoverSchedule, QWidget* parent)
    : QWidget(parent), m_gaugeImage(std::move(gaugeImage)), m_hover(new TileHover(std::move(hoverSchedule), this))
{
    setFixedWidth(width);
    m_column = column(this, 12, QMargins(16, 16, 16, 16));

    m_live = new QWidget(this);
    auto* live = column(m_live, 12);
    live->addWidget(buildHeader());
    live->addWidget(buildTiles());
    live->addWidget(buildVitals());
    m_chart = new HistoryChartView({}, PressureLevel::normal, 44, true, 120, m_live);
    live->addWidget(card(m_chart, 11, 12));
    m_processes = new ProcessListView({}, 4, 0, QStringLiteral("Using the most memory"), false, 8, {},
                                      ProcessListView::Services::system(), m_live);
    Card* processCard = card(m_processes, 11, 12);
    processCard->layout()->setContentsMargins(3, 11, 3, 11); // the rows reach 8 points further out
    live->addWidget(processCard);
    m_column->addWidget(m_live);

    m_reading = new QWidget(this);
    m_reading->setMinimumHeight(200);
    auto* reading = column(m_reading, 8);
    reading->addStretch(1);
    m_spinner = new ActivitySpinner(16, m_reading);
    reading->addWidget(m_spinner, 0, Qt::AlignHCenter);
    reading->addWidget(new TextLabel(QStringLiteral("Reading memory…"), Fonts::system(TextStyle::callout),
                                     ColorRoles::secondary(), m_reading),
                       0, Qt::AlignHCenter);
    reading->addStretch(1);
    m_reading->setAccessibleName(QStringLiteral("Reading memory…"));
    m_column->addWidget(m_reading);

    m_actionArea = new QWidget(this);
    m_actionLayout = column(m_actionArea, 6);
    m_column->addWidget(m_actionArea);
    m_column->addWidget(buildFooter());

    // The explanation floats over the rows under the tiles.
    auto* explanation = new Explanation(this);
    m_explanation = explanation;
    m_explanationTitle = explanation->title;
    m_explanationText = explanation->text;
    m_explanation->hide();
    connect(m_hover, &TileHover::explainedChanged, this, &PopoverView::renderExplanation);
    // The popover is a window of its own: it draws its own focus ring.
    new FocusRing(this);

    setInputs({});
}

PopoverView::~PopoverView() = default;

QWidget* PopoverView::buildHeader()
{
    auto* header = new QWidget(m_live);
    auto* line = row(header, 11, QMargins(0, 0, 0, 2));
    auto* gaugeBox = new QWidget(header);
    gaugeBox->setFixedSize(44, 42);
    m_headerGauge = new InstrumentGauge(0, ColorRoles::of(Palette::normal), QString(), QStringLiteral("Memory pressure"),
                                        QString(), 4, true, false, InstrumentGauge::Style::compact, gaugeBox);
    m_headerGauge->setGeometry(0, 0, 40, 40);
    m_badge = new DiskBadge(gaugeBox);
    m_badge->move(40 - 16 + 3, 40 - 16 + 2);
    m_badge->hide();
    line->addWidget(gaugeBox, 0, Qt::AlignTop);
    m_headerText = new QWidget(header);
    auto* words = column(m_headerText, 2);
    m_statusTitle = new TextLabel(QString(), Fonts::system(TextStyle::body, QFont::DemiBold), ColorRoles::primary(), m_headerText);
    words->addWidget(m_statusTitle);
    m_statusDetail = new TextLabel(QString(), Fonts::system(TextStyle::caption + 0.5), ColorRoles::secondary(), m_headerText);
    m_statusDetail->setWrapping(true);
    words->addWidget(m_statusDetail);
    line->addWidget(m_headerText, 1, Qt::AlignTop);
    return header;
}

QWidget* PopoverView::buildTiles()
{
    m_panel = new QWidget(m_live);
    auto* line = row(m_panel, 8);
    for (const Tile which : {Tile::memory, Tile::swap, Tile::disk}) {
        auto* stat = new MiniStat(m_panel);
        // The memory tile is 120 wide; the others share the rest, whatever their text.
        if (which == Tile::memory)
            stat->setFixedWidth(120);
        else
            stat->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(stat, which == Tile::memory ? 0 : 1);
        stat->onHover = [this, which](bool in) {
            if (in)
                m_hover->enter(which);
            else
                m_hover->leave(which);
        };
        connect(stat, &QAbstractButton::clicked, this, [this, stat] { Q_EMIT openRequested(stat->content.destination); });
        m_tiles.insert(which, stat);
    }
    return m_panel;
}

QWidget* PopoverView::buildVitals()
{
    m_vitals = new QWidget(m_live);
    auto* line = row(m_vitals, 10);
    const QFont font = Fonts::withTabularDigits(Fonts::system(TextStyle::footnote));
    const auto reading = [&](const QString& symbol, TextLabel*& text, const QString& tip) {
        auto* box = new QWidget(m_vitals);
        auto* parts = row(box, 4);
        parts->addWidget(new SymbolView(symbol, 11, ColorRoles::secondary(), box));
        text = new TextLabel(QString(), font, ColorRoles::secondary(), box);
        parts->addWidget(text);
        box->setToolTip(tip);
        return box;
    };
    line->addStretch(1);
    m_cpu = reading(QStringLiteral("cpu"), m_cpuText, QStringLiteral("How busy all the cores were over the last two seconds."));
    line->addWidget(m_cpu);
    m_vitalsDot = new TextLabel(QStringLiteral("·"), Fonts::system(TextStyle::footnote), ColorRoles::tertiary(), m_vitals);
    line->addWidget(m_vitalsDot);
    m_chip = reading(QStringLiteral("thermometer.medium"), m_chipText, QStringLiteral("The hottest sensor on the chip."));
    line->addWidget(m_chip);
    line->addStretch(1);
    return m_vitals;
}

QWidget* PopoverView::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* line = row(footer, 4, QMargins(0, 2, 0, 0));
    const ColorRole label = ColorRoles::primary(0.8);
    auto* open = new FooterButton(QStringLiteral("macwindow"), QStringLiteral("Open Sprylo"), label, footer);
    open->setToolTip(QStringLiteral("Open Sprylo (Ctrl+O)"));
    open->setAccessibleName(QStringLiteral("Open Sprylo"));
    connect(open, &QAbstractButton::clicked, this, [this] { Q_EMIT openRequested(AppDestination::home); });
    line->addWidget(open);
    line->addStretch(1);
    auto* update = new FooterButton(QStringLiteral("arrow.down.circle.fill"), QString(), ColorRoles::of(Palette::accentText), footer);
    update->setToolTip(QStringLiteral("A new version of Sprylo is available"));
    connect(update, &QAbstractButton::clicked, this, &PopoverView::updateRequested);
    line->addWidget(update);
    auto* settings = new FooterButton(QStringLiteral("gearshape"), QString(), label, footer);
    settings->setToolTip(QStringLiteral("Settings"));
    settings->setAccessibleName(QStringLiteral("Settings"));
    connect(settings, &QAbstractButton::clicked, this, [this] { Q_EMIT openRequested(AppDestination::settings); });
    line->addWidget(settings);
    auto* quit = new FooterButton(QStringLiteral("power"), QString(), label, footer);
    quit->setToolTip(QStringLiteral("Quit Sprylo"));
    quit->setAccessibleName(QStringLiteral("Quit Sprylo"));
    connect(quit, &QAbstractButton::clicked, this, &PopoverView::quitRequested);
    line->addWidget(quit);
    m_open = open;
    m_update = update;
    m_settings = settings;
    m_quit = quit;

    // The popover is a window of its own: its shortcuts hold while it is open.
    const auto shortcut = [this](QKeySequence keys, QAbstractButton* button) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, button, &QAbstractButton::click);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), open);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), settings);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), quit);
    return footer;
}

void PopoverView::setInputs(const Inputs& in)
{
    m_inputs = in;

    // The first-run tip, above everything; it fades out when dismissed.
    if (in.showsGaugeTip && !m_tip) {
        m_tip = new GaugeTipCard(m_gaugeImage, this);
        connect(m_tip, &GaugeTipCard::dismissed, this, &PopoverView::gaugeTipDismissed);
        m_column->insertWidget(0, m_tip);
    } else if (!in.showsGaugeTip && m_tip) {
        GaugeTipCard* tip = std::exchange(m_tip, nullptr);
        if (Appearance::of(this).reduceMotion() || !isVisible()) {
            delete tip;
        } else {
            auto* fade = new QGraphicsOpacityEffect(tip);
            tip->setGraphicsEffect(fade);
            auto* animation = new QPropertyAnimation(fade, "opacity", tip);
            animation->setDuration(180);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            animation->setStartValue(1.0);
            animation->setEndValue(0.0);
            connect(animation, &QAbstractAnimation::finished, tip, &QObject::deleteLater);
            animation->start();
        }
    }

    const bool hasSnapshot = in.snapshot.has_value();
    m_live->setVisible(hasSnapshot);
    m_reading->setVisible(!hasSnapshot);
    if (hasSnapshot) {
        const MemorySnapshot& s = *in.snapshot;
        const Status st = status(s, in.volume);
        m_headerGauge->setFraction(s.pressurePercent / 100.0);
        m_headerGauge->setColor(ColorRoles::of(PressureColors::of(s.pressureLevel)));
        m_headerGauge->setValue(QString::number(std::lround(s.pressurePercent)) + QLatin1Char('%'));
        static_cast<DiskBadge*>(m_badge)->color = st.color;
        m_badge->setVisible(st.isAboutDisk);
        m_badge->update();
        m_statusTitle->setText(st.title);
        m_statusDetail->setText(st.detail);
        m_headerText->setAccessibleName(st.title + QStringLiteral(". ") + st.detail);
        renderTiles();

        const QString vitals = vitalsText(in.cpuPercent, in.chipCelsius);
        m_vitals->setVisible(!vitals.isEmpty());
        const bool cpu = vitals.startsWith(QLatin1String("CPU"));
        const bool chip = vitals.contains(QLatin1String("Chip"));
        if (cpu)
            m_cpuText->setText(QStringLiteral("CPU %1%").arg(std::lround(*in.cpuPercent)));
        if (chip)
            m_chipText->setText(QStringLiteral("Chip %1 °C").arg(std::lround(*in.chipCelsius)));
        m_cpu->setVisible(cpu);
        m_chip->setVisible(chip);
        m_vitalsDot->setVisible(cpu && chip);
        m_vitals->setAccessibleName(vitals);

        m_chart->setHistory(in.history, s.pressureLevel);
        m_processes->setNotes(in.processNotes);
        m_processes->setGroups(in.groups);
    } else {
        m_hover->reset();
    }
    renderAction();

    static_cast<FooterButton*>(m_update)->setText(in.pendingUpdate ? QStringLiteral("Update to ") + *in.pendingUpdate : QString());
    m_update->setVisible(in.pendingUpdate.has_value());
    m_update->updateGeometry();
}

void PopoverView::renderTiles()
{
    const MemorySnapshot& s = *m_inputs.snapshot;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        auto* stat = static_cast<MiniStat*>(it.value());
        const bool shown = it.key() != Tile::disk || m_inputs.volume.has_value();
        stat->setVisible(shown);
        if (shown)
            stat->setContent(tile(it.key(), s, m_inputs.activity, m_inputs.volume));
    }
    if (m_hover->explained())
        renderExplanation();
}

void PopoverView::renderAction()
{
    const Inputs& in = m_inputs;
    const Action kind = action(in);
    // Rebuilt only when what it shows changes: the sampler reports every second.
    QString key = QString::number(int(kind));
    switch (kind) {
    case Action::spryloNow:
        key += in.spryloNowReason->title + in.spryloNowReason->detail + in.spryloNowReason->action
            + QString::number(int(in.snapshot ? in.snapshot->pressureLevel : PressureLevel::warning));
        if (showsDiskRow(in))
            key += QStringLiteral("|disk") + QString::number(in.volume->availableBytes)
                + QString::number(DiskSpaceRule::isCritical(*in.volume));
        break;
    case Action::attention:
        key += in.attention->title + attentionSecondLine(*in.attention) + in.attention->symbolName;
        break;
    case Action::clearable:
        key += QString::number(in.clearableBytes) + QString::number(in.canClearSafely);
        break;
    case Action::none:
        break;
    }
    if (key == m_actionKey)
        return;
    m_actionKey = key;
    delete m_actionControl;
    delete m_diskRow;
    m_actionControl = nullptr;
    m_diskRow = nullptr;

    switch (kind) {
    case Action::spryloNow: {
        auto* button = new SpryloNowButton(*in.spryloNowReason, in.snapshot ? in.snapshot->pressureLevel : PressureLevel::warning,
                                           m_actionArea);
        connect(button, &QAbstractButton::clicked, this, &PopoverView::spryloNowRequested);
        m_actionControl = button;
        if (showsDiskRow(in)) {
            const VolumeCapacity& v = *in.volume;
            const bool critical = DiskSpaceRule::isCritical(v);
            TileButton* disk = quietRow(critical ? QStringLiteral("Disk is almost full") : QStringLiteral("Disk space is low"),
                                        ByteFormat::diskBytes(v.availableBytes) + QStringLiteral(" free"),
                                        QStringLiteral("internaldrive.fill"), critical ? Palette::critical : Palette::warning,
                                        QStringLiteral("Opens Storage in Sprylo"), m_actionArea);
            connect(disk, &QAbstractButton::clicked, this,
                    [this] { Q_EMIT openRequested(AppDestination::of(SectionTab::storageCleanUp)); });
            m_diskRow = disk;
        }
        break;
    }
    case Action::attention: {
        const Attention attention = *in.attention;
        auto* button = new TileButton(12, TileButton::Look::card, m_actionArea);
        auto* line = row(button, 10, QMargins(11, 11, 11, 11));
        auto* symbol = new SymbolView(attention.symbolName, 15, ColorRoles::of(*attention.color), button);
        symbol->setFrameSize(QSizeF(20, Symbol::boxSide(15)));
        line->addWidget(symbol, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Spacing::hairline);
        auto* title = new TextLabel(attention.title, Fonts::system(TextStyle::callout, QFont::Medium), ColorRoles::primary(), button);
        title->setWrapping(true);
        texts->addWidget(title);
        const QString second = attentionSecondLine(attention);
        if (!second.isEmpty()) {
            auto* secondLabel = new TextLabel(second, Fonts::system(TextStyle::caption), ColorRoles::secondary(), button);
            secondLabel->setWrapping(true);
            texts->addWidget(secondLabel);
        }
        line->addLayout(texts, 1);
        line->addSpacing(Spacing::xs);
        line->addWidget(new SymbolView(QStringLiteral("chevron.right"), 10, ColorRoles::tertiary(), button), 0, Qt::AlignVCenter);
        for (QWidget* part : button->findChildren<QWidget*>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setAccessibleName(second.isEmpty() ? attention.title : attention.title + QStringLiteral(". ") + second);
        button->setAccessibleDescription(QStringLiteral("Opens Sprylo"));
        connect(button, &QAbstractButton::clicked, this,
                [this, destination = attention.destination] { Q_EMIT openRequested(destination); });
        m_actionControl = button;
        break;
    }
    case Action::clearable: {
        const bool safely = in.canClearSafely;
        TileButton* clear = quietRow(ByteFormat::diskBytes(in.clearableBytes) + QStringLiteral(" of caches to clear"),
                                     QStringLiteral("no download"), QStringLiteral("arrow.clockwise"), Palette::reclaim,
                                     safely ? QStringLiteral("Lists the caches to review before anything moves")
                                            : QStringLiteral("Opens Storage in Sprylo"),
                                     m_actionArea);
        connect(clear, &QAbstractButton::clicked, this, [this, safely] {
            if (safely)
                Q_EMIT clearSafelyRequested();
            else
                Q_EMIT openRequested(AppDestination::of(SectionTab::storageCleanUp));
        });
        m_actionControl = clear;
        break;
    }
    case Action::none:
        break;
    }
    if (m_actionControl)
        m_actionLayout->addWidget(m_actionControl);
    if (m_diskRow)
        m_actionLayout->addWidget(m_diskRow);
    m_actionArea->setVisible(m_actionControl != nullptr);
}

QWidget* PopoverView::tileButton(Tile which) const
{
    return m_tiles.value(which);
}

PopoverView::TileContent PopoverView::shownTile(Tile which) const
{
    return static_cast<MiniStat*>(m_tiles.value(which))->content;
}

MeterBar* PopoverView::tileMeter(Tile which) const
{
    return static_cast<MiniStat*>(m_tiles.value(which))->meter;
}

QString PopoverView::explanationText() const
{
    return m_explanation->isVisible() ? m_explanationText->text() : QString();
}

QString PopoverView::shownVitals() const
{
    return m_vitals->isVisibleTo(this) ? m_vitals->accessibleName() : QString();
}

void PopoverView::renderExplanation()
{
    const std::optional<Tile> which = m_hover->explained();
    if (!which || !m_inputs.snapshot) {
        m_explanation->hide();
        return;
    }
    m_explanationTitle->setText(tile(*which, *m_inputs.snapshot, m_inputs.activity, m_inputs.volume).label);
    m_explanationText->setText(explanation(*which, m_inputs.volume));
    placeExplanation();
    m_explanation->show();
    m_explanation->raise();
}

void PopoverView::placeExplanation()
{
    const QRect panel(m_panel->mapTo(this, QPoint(0, 0)), m_panel->size());
    const int h = m_explanation->layout()->totalHeightForWidth(panel.width());
    m_explanation->setGeometry(panel.left(), panel.bottom() + 1 + 6, panel.width(), h);
}

void PopoverView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_explanation->isVisible())
        placeExplanation();
}

bool PopoverView::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        const bool handled = QWidget::event(event);
        Q_EMIT contentResized();
        return handled;
    }
    return QWidget::event(event);
}

} // namespace sprylo
