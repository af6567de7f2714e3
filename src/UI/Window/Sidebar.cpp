/*
 * Draws the navigation rail, either as 180-pixel labelled rows or as a 64-pixel strip of icon
 * tiles. State flows one way: the owner calls the setters, refreshItems hands each item its
 * selection, collapse state and badge, and clicks come back out as signals. Collapsing also
 * rebuilds the layouts, since the foot of the rail changes from a row to a column. In the
 * collapsed rail a resting pointer sets off a timer, then a label with the item's name; the label
 * is a child of the window, so it can reach past the rail's edge.
 */
#include "UI/Window/Sidebar.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace sprylo {

namespace {

// The keyboard shortcut of the main menu's command that does the same.
const QString toggleShortcutText = QStringLiteral(" (Ctrl+Alt+S)");

// The rail-coloured ring parts the dot from whatever is drawn under it. A stroke 1.5 wide lies
// half outside its path, so the path is drawn in by 0.75 on each side to stay within rect: a
// 7-pixel dot has an outline 5.5 across and shows 4 of its own colour.
void paintDot(QPainter& painter, const QRectF& rect, const QColor& fill, Appearance appearance)
{
    painter.setBrush(fill);
    painter.setPen(QPen(Palette::rail.resolve(appearance), 1.5));
    painter.drawEllipse(rect.adjusted(0.75, 0.75, -0.75, -0.75));
}

// The icon is the same in both states; the size, the tooltip and the accessible name tell them
// apart.
class ToggleButton : public QAbstractButton {
public:
    explicit ToggleButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    void setCollapsed(bool collapsed)
    {
        // An empty optional equals neither true nor false, so the first call gets past this check
        // even with false and sets the name, the tooltip and the size.
        if (m_collapsed == collapsed)
            return;
        m_collapsed = collapsed;
        const QString text = collapsed ? QStringLiteral("Expand Sidebar") : QStringLiteral("Collapse Sidebar");
        setAccessibleName(text);
        setToolTip(text + toggleShortcutText);
        // As wide as an item's 40-pixel tile when collapsed, as high as an item's 30-pixel row
        // when expanded.
        setFixedSize(collapsed ? QSize(40, 30) : QSize(30, 30));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = Appearance::of(this);
        const double side = Symbol::boxSide(13);
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        Symbol::paint(painter, box, QStringLiteral("sidebar.left"), SystemColor::secondary(appearance));
    }

private:
    std::optional<bool> m_collapsed; // none until first set
};

} // namespace

// ---- RailLabel

RailLabel::RailLabel(QString title, QString reason, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_reason(std::move(reason))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // No layout manages the label, so it takes its size from its text here; placeNameLabel sets
    // the geometry again at each step of the fade.
    resize(sizeHint());
}

// Adds up what paintEvent takes off again: 9 of padding left and right and 5 above and below the
// text, then a margin for the shadow of 6 left and right, 4 above and 8 below. A title 50 wide
// without a reason gives 50 + 18 + 12 = 80, and paintEvent comes back to 50 for the text. The
// numbers in both methods have to change together.
QSize RailLabel::sizeHint() const
{
    const QFontMetricsF titleMetrics(Fonts::system(TextStyle::callout, QFont::Medium));
    double width = titleMetrics.horizontalAdvance(m_title);
    if (!m_reason.isEmpty())
        width += 6 + QFontMetricsF(Fonts::system(TextStyle::callout)).horizontalAdvance(m_reason);
    // Room for the shadow around the capsule.
    return QSize(int(std::ceil(width + 18)) + 12, int(std::ceil(titleMetrics.height() + 10)) + 12);
}

void RailLabel::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void RailLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const Appearance appearance = Appearance::of(this);
    const QRectF body = QRectF(rect()).adjusted(6, 4, -6, -8);
    painter.fillPath(Shapes::continuousRoundedRect(body.translated(0, 2), 7), QColor(0, 0, 0, int(0.15 * 255)));
    painter.fillPath(Shapes::continuousRoundedRect(body, 7), Palette::ink.resolve(appearance));
    QFont titleFont = Fonts::system(TextStyle::callout, QFont::Medium);
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    const QRectF text = body.adjusted(9, 5, -9, -5);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    if (!m_reason.isEmpty()) {
        // The reason starts where the title ends, measured in the title's medium weight, plus the
        // gap of 6 that sizeHint counted.
        const double x = text.left() + QFontMetricsF(titleFont).horizontalAdvance(m_title) + 6;
        painter.setFont(Fonts::system(TextStyle::callout));
        // setOpacity replaces the painter's opacity instead of multiplying it, so the label's own
        // fade is multiplied in: at a label opacity of 0.5 the reason is drawn at 0.35.
        painter.setOpacity(m_opacity * 0.7);
        painter.drawText(QRectF(x, text.top(), text.right() - x + 1, text.height()), Qt::AlignLeft | Qt::AlignVCenter, m_reason);
    }
}

// ---- SidebarItem

SidebarItem::SidebarItem(AppSection section, QWidget* parent)
    : QAbstractButton(parent)
    , m_section(section)
    , m_hoverTimer(new QTimer(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setText(title(section));
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(hoverDelayMs);
    connect(m_hoverTimer, &QTimer::timeout, this, [this] { setShowsName(true); });
    // These arguments equal the members' defaults. The call still goes through because m_stateSet
    // is false, and it gives the item its first size and accessible name.
    setState(false, false, std::nullopt);
}

SidebarItem::~SidebarItem()
{
    // If the window has deleted the label first, the QPointer is already null and this does
    // nothing.
    delete m_nameLabel; // it lives on the window, not on the item
}

void SidebarItem::setState(bool selected, bool collapsed, std::optional<SidebarBadge> badge)
{
    // The rail is told its state again at every memory sample: an item
    // whose state stands as it was is not drawn again.
    if (m_stateSet && selected == m_selected && collapsed == m_collapsed && badge == m_badge)
        return;
    m_stateSet = true;
    // Has to be worked out before m_collapsed is overwritten below.
    const bool collapseChanged = collapsed != m_collapsed;
    m_selected = selected;
    m_collapsed = collapsed;
    m_badge = std::move(badge);
    if (collapsed)
        setFixedSize(40, 40);
    else {
        // Lifts the fixed 40 by 40 of the collapsed tile; under the old maximum the row could not
        // widen.
        setMinimumSize(0, 30);
        setMaximumSize(QWIDGETSIZE_MAX, 30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The tooltip gives the reason only for an expanded row that shows its dot. In the collapsed
    // rail the name label carries the reason instead, and the accessible name carries it in either
    // form.
    setToolTip(!collapsed && !selected && m_badge ? m_badge->reason : QString());
    setAccessibleName(m_badge ? title(m_section) + QStringLiteral(", ") + m_badge->reason : title(m_section));
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    if (collapseChanged)
        hoverKeyChanged();
    else if (m_nameLabel && m_showsName) {
        // Keep a shown label's reason current.
        setShowsName(false);
        // setShowsName ignores a value it already has, so only the detour through false makes it
        // build a new label with the new reason.
        setShowsName(true);
    }
    update();
}

void SidebarItem::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void SidebarItem::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void SidebarItem::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // The label belongs to the window and would not be hidden along with the item, so hiding the
    // item ends the hover as well.
    setHovering(false);
}

void SidebarItem::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    hoverKeyChanged();
    update();
}

// The name may show only while the item is both hovered and collapsed, so a change of either one
// comes through here.
void SidebarItem::hoverKeyChanged()
{
    // A change cancels the pending delay; only a pointer that rests shows the name.
    m_hoverTimer->stop();
    if (m_hovering && m_collapsed)
        m_hoverTimer->start();
    else
        setShowsName(false);
}

// Shows or hides the label, with a fade of 120 ms unless the appearance asks for reduced motion.
// The label is built anew each time it is shown, from the title and badge of that moment.
void SidebarItem::setShowsName(bool shows)
{
    if (shows == m_showsName)
        return;
    m_showsName = shows;
    const bool animate = !Appearance::of(this).reduceMotion();
    // The running fade has to go first: its steps would go on moving the label, and the end of a
    // fade-out would delete the label built below.
    if (m_nameAnimation) {
        m_nameAnimation->stop();
        m_nameAnimation->deleteLater();
        m_nameAnimation = nullptr;
    }
    if (shows) {
        // A label that was still fading out may be left here; it is replaced, not reused.
        delete m_nameLabel;
        m_nameLabel = new RailLabel(title(m_section), m_badge ? m_badge->reason : QString(), window());
        // With a fade ahead, the label starts out invisible, so it does not flash at full strength
        // before the first step.
        placeNameLabel(animate ? 0.0 : 1.0);
        m_nameLabel->show();
        m_nameLabel->raise();
    }
    if (!m_nameLabel)
        return;
    if (!animate) {
        if (!shows)
            delete m_nameLabel;
        return;
    }
    m_nameAnimation = new QVariantAnimation(this);
    m_nameAnimation->setDuration(120);
    m_nameAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_nameAnimation->setStartValue(shows ? 0.0 : 1.0);
    m_nameAnimation->setEndValue(shows ? 1.0 : 0.0);
    connect(m_nameAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { placeNameLabel(v.toDouble()); });
    if (!shows)
        connect(m_nameAnimation, &QVariantAnimation::finished, this, [this] { delete m_nameLabel; });
    m_nameAnimation->start();
}

// Progress runs from 0, invisible, to 1, in place. The 40-pixel tile is centred in the 64-pixel
// rail and starts at 12, so a capsule 60 from the tile's edge begins at 72, 8 pixels clear of the
// rail.
void SidebarItem::placeNameLabel(double progress)
{
    if (!m_nameLabel)
        return;
    const QSize size = m_nameLabel->sizeHint();
    // The capsule begins 60 to the right of the item's leading edge; the
    // label's own margin for the shadow is 6 on the left.
    const QPoint anchor = mapTo(window(), QPoint(60 - 6, height() / 2));
    // The label slides in from 4 pixels to the left. The capsule reaches from 4 below the label's
    // top to 8 above its bottom, so its middle is at (height - 4) / 2, and that is put level with
    // the item's middle: in a label 40 high the capsule spans 4 to 32, with its middle at 18.
    const double slide = -4.0 * (1.0 - progress);
    m_nameLabel->setGeometry(anchor.x() + int(std::round(slide)), anchor.y() - (size.height() - 4) / 2, size.width(),
                             size.height());
    m_nameLabel->setOpacity(progress);
}

void SidebarItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = Appearance::of(this);
    const QRectF bounds = rect();
    const double radius = m_collapsed ? 10 : 7;

    if (m_selected) {
        // The shape ends one pixel above the bottom edge, so its shadow, the same shape one pixel
        // lower, still fits in the widget.
        const QPainterPath shape = Shapes::continuousRoundedRect(bounds.adjusted(0, 0, 0, -1), radius);
        painter.fillPath(shape.translated(0, 1), QColor(0, 0, 0, int((appearance.isDark() ? 0.3 : 0.08) * 255)));
        painter.fillPath(shape, Palette::railSelection.resolve(appearance));
        painter.setPen(QPen(withOpacity(SystemColor::primary(appearance), appearance.isHighContrast() ? 0.35 : 0.08), 0.5));
        painter.setBrush(Qt::NoBrush);
        // Drawn in by a further 0.25, half the line's width, so the line's outer edge meets the
        // edge of the fill.
        painter.drawPath(Shapes::continuousRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -1.25), radius));
    } else if (m_hovering) {
        painter.fillPath(Shapes::continuousRoundedRect(bounds, radius), withOpacity(SystemColor::primary(appearance), 0.05));
    }

    const QColor iconColor = m_selected ? Palette::accentText.resolve(appearance) : SystemColor::secondary(appearance);
    const QString symbol = sprylo::symbol(m_section);
    const QColor dotColor = m_badge ? m_badge->color(appearance) : QColor();
    if (m_collapsed) {
        const double side = Symbol::boxSide(15);
        Symbol::paint(painter, QRectF((40 - side) / 2, (40 - side) / 2, side, side), symbol, iconColor);
        if (showsDot())
            paintDot(painter, QRectF(40 - 5 - 7, 5, 7, 7), dotColor, appearance);
        return;
    }
    const double side = Symbol::boxSide(13);
    Symbol::paint(painter, QRectF(8 + (20 - side) / 2, (height() - side) / 2, side, side), symbol, iconColor);
    // The text starts at 37: a margin of 8, a slot of 20 for the icon and a gap of 9. A row 160
    // wide leaves 115 for the title, or 104 when the dot and its gap of 4 take 11 off the right.
    const double textLeft = 8 + 20 + 9;
    double textRight = width() - 8;
    if (showsDot()) {
        paintDot(painter, QRectF(width() - 8 - 7, (height() - 7) / 2.0, 7, 7), dotColor, appearance);
        textRight -= 7 + 4;
    }
    // The font is set before elidedText asks the painter for its metrics, so the title is cut by
    // the weight it is drawn in.
    painter.setFont(Fonts::system(TextStyle::body, m_selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(SystemColor::primary(appearance));
    const QRectF textRect(textLeft, 0, std::max(0.0, textRight - textLeft), height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

// ---- Sidebar

Sidebar::Sidebar(QWidget* parent)
    : QWidget(parent)
    , m_toggle(new ToggleButton(this))
    , m_column(new QVBoxLayout(this))
{
    setAccessibleName(QStringLiteral("Sections"));
    // Settings sits at the foot of the rail, the other sections above it in order.
    for (AppSection section : allSections())
        if (section != AppSection::settings)
            m_items << new SidebarItem(section, this);
    m_items << new SidebarItem(AppSection::settings, this);
    for (SidebarItem* item : m_items)
        connect(item, &QAbstractButton::clicked, this, [this, item] { Q_EMIT sectionClicked(item->section()); });
    connect(m_toggle, &QAbstractButton::clicked, this, &Sidebar::toggleCollapsedClicked);
    relayout();
    refreshItems();
}

// Null for a section the rail has no item for.
SidebarItem* Sidebar::item(AppSection section) const
{
    for (SidebarItem* item : m_items)
        if (item->section() == section)
            return item;
    return nullptr;
}

void Sidebar::setSelection(AppSection section)
{
    m_selection = section;
    refreshItems();
}

void Sidebar::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    relayout();
    refreshItems();
}

void Sidebar::setBadgeSource(BadgeSource source)
{
    // An empty source is allowed; refreshItems then gives no item a badge.
    m_badge = std::move(source);
    refreshItems();
}

// The rail does not watch its source, so whoever changes what the source reports has to call this.
void Sidebar::refreshBadges()
{
    refreshItems();
}

// Asks the source once for each item, on a change of selection or collapse too, so the source
// should answer quickly. Items whose state is unchanged stop early in setState.
void Sidebar::refreshItems()
{
    for (SidebarItem* item : m_items)
        item->setState(item->section() == m_selection, m_collapsed, m_badge ? m_badge(item->section()) : std::nullopt);
    // The constructor makes m_toggle a ToggleButton, which is what allows this cast; the member
    // has the base type because the class is local to this source file.
    static_cast<ToggleButton*>(m_toggle)->setCollapsed(m_collapsed);
}

// Deleting a layout item does not delete its widget: the items and the toggle stay children of the
// rail and are added again below.
void Sidebar::relayout()
{
    setFixedWidth(m_collapsed ? collapsedWidth : expandedWidth);
    // Take every widget out of the old layouts before building new ones.
    if (m_footer) {
        // The footer comes out before the column is emptied, or the loop below would delete it and
        // leave m_footer dangling.
        m_column->removeItem(m_footer);
        while (m_footer->count() > 0)
            delete m_footer->takeAt(0);
        delete m_footer;
        m_footer = nullptr;
    }
    while (m_column->count() > 0)
        delete m_column->takeAt(0);
    // Without an alignment a row fills the width, 180 less two margins of 10; a tile is centred
    // instead.
    const Qt::Alignment alignment = m_collapsed ? Qt::AlignHCenter : Qt::Alignment();
    // The window has its own title bar here, so the rail needs no room for one.
    m_column->setContentsMargins(m_collapsed ? 0 : 10, topPadding, m_collapsed ? 0 : 10, 12);
    m_column->setSpacing(m_collapsed ? 6 : 2);
    for (SidebarItem* item : m_items)
        if (item->section() != AppSection::settings)
            m_column->addWidget(item, 0, alignment);
    m_column->addSpacing(Spacing::l);
    // Takes up the spare height and so holds the footer at the bottom.
    m_column->addStretch(1);
    SidebarItem* settings = item(AppSection::settings);
    if (m_collapsed) {
        m_footer = new QVBoxLayout;
        m_footer->setSpacing(Spacing::xs);
        m_footer->addWidget(settings, 0, Qt::AlignHCenter);
        m_footer->addWidget(m_toggle, 0, Qt::AlignHCenter);
    } else {
        m_footer = new QHBoxLayout;
        m_footer->setSpacing(Spacing::xxs);
        m_footer->addWidget(settings, 1, Qt::AlignVCenter);
        m_footer->addWidget(m_toggle, 0, Qt::AlignVCenter);
    }
    m_column->addLayout(m_footer);
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::rail.resolve(Appearance::of(this)));
}

} // namespace sprylo
