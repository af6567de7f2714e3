/*
 * Draws a three-state tick box from a pair of counts and words the same state for screen readers.
 * setState() is the one way in: it stores the counts, from which enabling, spoken text, symbol and
 * colour all follow. A click changes nothing by itself; the owner reacts to it and sets the new
 * counts.
 */
#include "UI/CheckUp/GroupTickBox.h"

#include "UI/Components/Widgets/PointingHandCursor.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"

#include <QPainter>

namespace sprylo {

QString GroupTickState::accessibilityValue() const
{
    // A single item is tested first, so 1 of 1 reads "Ticked" and not "All ticked". With 0 of 0
    // the text is "None ticked".
    if (of == 1)
        return ticked == 1 ? QStringLiteral("Ticked") : QStringLiteral("Not ticked");
    if (of > 0 && ticked == of)
        return QStringLiteral("All ticked");
    if (ticked == 0)
        return QStringLiteral("None ticked");
    return QStringLiteral("%1 of %2 ticked").arg(ticked).arg(of);
}

GroupTickBox::GroupTickBox(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(20, 20);
    setFocusPolicy(Qt::TabFocus);
    new PointingHandCursor(this);
    setLabel(label);
    // Starts at 0 of 0, so the box is disabled until its owner sets real counts.
    setState({});
}

void GroupTickBox::setLabel(const QString& label)
{
    setAccessibleName(label);
}

void GroupTickBox::setState(const GroupTickState& state)
{
    m_state = state;
    setEnabled(state.of > 0);
    setAccessibleDescription(state.accessibilityValue());
    update();
}

QString GroupTickBox::symbolName() const
{
    // isAll() needs at least one item, so 0 of 0 falls through to the empty square.
    if (m_state.isAll())
        return QStringLiteral("checkmark.square.fill");
    if (m_state.ticked > 0)
        return QStringLiteral("minus.square.fill");
    return QStringLiteral("square");
}

void GroupTickBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = Appearance::of(this);
    const QColor color = m_state.ticked > 0 ? Palette::accentText.resolve(appearance) : SystemColor::secondary(appearance);
    p.setOpacity(isEnabled() ? 1.0 : 0.4);
    Symbol::paint(p, QRectF(2, 2, 16, 16), symbolName(), color);
}

} // namespace sprylo
