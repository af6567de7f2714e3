/*
 * Shows one plan item as a row that can be ticked. The constructor copies the item, sets the tick
 * and picks either the busy description or the text from reason() for the line under the name. The
 * tick box holds the selected state: isSelected() and setSelected() go straight to it, a click
 * elsewhere on the row toggles it, and its toggled signal is passed on as the row's own.
 */
#include "UI/SpryloNow/SpryloItemRow.h"

#include "Core/ByteFormat.h"
#include "Core/TimelineFormat.h"
#include "UI/Components/Widgets/HoverAffordance.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/SpryloNow/SpryloNowWidgets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

// Being unable to ask the application outranks each kind of reason, so that test comes first.
QString SpryloItemRow::reason(const SpryloPlan::Item& item)
{
    if (!item.app.canBeAsked)
        return cannotBeAsked();
    switch (item.reason.kind) {
    case SpryloPlan::Reason::Kind::grew:
        return QStringLiteral("Grew by ") + ByteFormat::bytes(item.reason.bytes)
            + QStringLiteral(" in the last few hours. Your tabs come back after the relaunch.");
    case SpryloPlan::Reason::Kind::open: return QStringLiteral("Open in the background, idle now");
    case SpryloPlan::Reason::Kind::unused: {
        const QString unused = QStringLiteral("Not used for ") + TimelineFormat::duration(item.reason.seconds);
        // The order of these tests decides the wording: a suggested item reads "and idle now" even
        // if it carries a caution. Only items that are not suggested go on to explain why they are
        // not ticked, with a general sentence when neither caution applies.
        if (item.isSuggested)
            return unused + QStringLiteral(" and idle now");
        if (item.caution == SpryloPlan::Caution::mayBePlaying)
            return unused + QStringLiteral(". May be playing audio or in a call, so not ticked.");
        if (item.caution == SpryloPlan::Caution::mayLoseTabs)
            return unused + QStringLiteral(". Its tabs may not reopen after it quits, so not ticked.");
        return unused + QStringLiteral(". Not ticked for you.");
    }
    }
    // Reached only for a kind outside the cases above; the line under the name is then empty.
    return {};
}

SpryloItemRow::SpryloItemRow(const SpryloPlan::Item& item, bool selected, const std::optional<QString>& icon, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::m, Spacing::s, Spacing::m, Spacing::s);
    row->setSpacing(Spacing::l);
    m_tick = new TickBox(this);
    // Set before the toggled connection below, so building a row that starts ticked emits nothing.
    // An item passed as selected whose application cannot be asked starts unticked.
    m_tick->setChecked(selected && item.app.canBeAsked);
    // Ticking promises that the application quits normally: one the desktop
    // gives no way to ask cannot be ticked.
    m_tick->setEnabled(item.app.canBeAsked);
    // The tick box has no text of its own, so its accessible name says what ticking does and to
    // which application.
    m_tick->setAccessibleName(
        (item.action == SpryloPlan::Action::relaunch ? QStringLiteral("Relaunch ") : QStringLiteral("Quit ")) + item.app.name);
    // A signal joined to a signal: blocking the row's signals silences this one while the tick
    // still changes.
    connect(m_tick, &QAbstractButton::toggled, this, &SpryloItemRow::toggled);
    row->addWidget(m_tick, 0, Qt::AlignVCenter);
    m_icon = new EntryIcon(icon, 26, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::hairline);
    texts->addWidget(new TextLabel(item.app.name, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary(), this));
    // A busy application that cannot be asked takes the other branch, where reason() says so. Both
    // branches set m_detail, so detailLabel() has a label whichever is taken.
    if (item.busy && item.app.canBeAsked) {
        auto* busy = new QHBoxLayout;
        busy->setSpacing(Spacing::xxs);
        busy->addWidget(new SymbolView(QStringLiteral("waveform.path.ecg"), 11.5, ColorRoles::of(Palette::warning), this), 0,
                        Qt::AlignTop);
        m_detail = new TextLabel(item.busy->description(), Fonts::system(TextStyle::callout), ColorRoles::of(Palette::warning),
                                 this);
        m_detail->setWrapping(true);
        busy->addWidget(m_detail, 1);
        texts->addLayout(busy);
    } else {
        m_detail = new TextLabel(reason(item), Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
        m_detail->setWrapping(true);
        texts->addWidget(m_detail);
    }
    row->addLayout(texts, 1);
    row->addSpacing(Spacing::s);
    // Digits of equal width keep the figures steady and easy to compare from row to row.
    row->addWidget(new TextLabel(ByteFormat::bytes(item.app.bytes),
                                 Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)), ColorRoles::primary(),
                                 this),
                   0, Qt::AlignVCenter);
    new HoverAffordance(this, 7);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

bool SpryloItemRow::isSelected() const
{
    return m_tick->isChecked();
}

// A real change emits toggled() just as a click does. A caller that only mirrors a state held
// elsewhere has to block the row's signals around the call.
void SpryloItemRow::setSelected(bool selected)
{
    m_tick->setChecked(selected);
}

bool SpryloItemRow::hasIcon() const
{
    return m_icon->hasIcon();
}

void SpryloItemRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must still be inside the row, so dragging away before letting go cancels the
    // click. The enabled test matters because toggle() would also work on a disabled tick box.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tick->isEnabled())
        m_tick->toggle();
    QWidget::mouseReleaseEvent(event);
}

} // namespace sprylo
