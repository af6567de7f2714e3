/*
 * Draws a magnifying glass that has the file manager reveal its paths when clicked. The row around
 * it reports hovering through setRowHovered, and isShown joins that with the chosen mode and the
 * keyboard focus to decide whether paintEvent draws. Each change of these asks for a repaint.
 */
#include "UI/Storage/RevealButton.h"

#include "Platform/FileManager.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"

#include <QPainter>

namespace sprylo {

namespace {
constexpr double kSymbolSize = 12;
} // namespace

RevealButton::RevealButton(const QStringList& paths, const QString& accessibleLabel, const QString& toolTip, QWidget* parent)
    : HoverButton(parent)
    , m_paths(paths)
{
    setAccessibleName(accessibleLabel);
    setToolTip(toolTip);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { FileManager::reveal(m_paths); });
}

void RevealButton::setShownOnRowHover(bool onRowHover)
{
    m_onRowHover = onRowHover;
    update();
}

void RevealButton::setRowHovered(bool hovered)
{
    m_rowHovered = hovered;
    update();
}

bool RevealButton::isShown() const
{
    // This decides only the drawing. The widget itself is not hidden, so it keeps its place in the
    // row's layout.
    return !m_onRowHover || m_rowHovered || hasFocus();
}

QSize RevealButton::sizeHint() const
{
    const int side = static_cast<int>(Symbol::boxSide(kSymbolSize)) + 4;
    return QSize(side, side);
}

void RevealButton::paintEvent(QPaintEvent*)
{
    if (!isShown())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    if (hasFocus())
        p.fillRect(rect(), withOpacity(SystemColor::primary(a), 0.06));
    Symbol::paint(p, QRectF(rect()), QStringLiteral("magnifyingglass"),
                  isDown() ? SystemColor::primary(a) : SystemColor::secondary(a));
}

void RevealButton::focusInEvent(QFocusEvent* event)
{
    HoverButton::focusInEvent(event);
    // Focus decides both whether the button is drawn and whether it has its background, so gaining
    // it needs a repaint.
    update();
}

void RevealButton::focusOutEvent(QFocusEvent* event)
{
    HoverButton::focusOutEvent(event);
    update();
}

} // namespace sprylo
