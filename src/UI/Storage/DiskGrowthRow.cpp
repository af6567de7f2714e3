/*
 * Lays out one row for an item that grew: icon, name, impact chip and consequence on the left, the
 * growth and a reveal button on the right. Everything is built once in the constructor from a copy
 * of the growth record. Which parts appear depends on whether the record has a place on disk and a
 * kind. Afterwards the row only passes its hover state on to the button.
 */
#include "UI/Storage/DiskGrowthRow.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "Storage/Breakdown/DiskItemImpact.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/DiskItemIdentity.h"
#include "UI/Storage/ImpactChip.h"
#include "UI/Storage/RevealButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sprylo {

// The plus sign is put in front whatever the number is, so grownBytes has to be the amount gained.
QString DiskGrowthRow::grownText(const DiskTrend::Growth& growth)
{
    return (growth.isAtLeast ? QStringLiteral("at least +") : QStringLiteral("+")) + ByteFormat::diskBytes(growth.grownBytes);
}

DiskGrowthRow::DiskGrowthRow(const DiskTrend::Growth& growth, std::function<AppOwnerIndex()> appOwners, QWidget* parent)
    : QWidget(parent)
    , m_growth(growth)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::none, Spacing::xs, Spacing::none, Spacing::xs);
    row->setSpacing(Spacing::m);

    // The recorded name serves the button's spoken label and the plain row; the detailed row shows
    // the name from the identity instead, which may be the owning application's.
    QString spokenName = FileNames::visible(growth.name);
    // Both are needed for the detailed row. An item with a place but no kind gets the plain name,
    // yet still a working reveal button.
    if (growth.url && growth.kind) {
        const DiskItemIdentity identity = DiskItemIdentity::of(*growth.url, *growth.kind, appOwners);
        // An empty std::function throws when called, hence the check. Unlike the identity, this
        // asks for the owners whatever the kind is.
        const DiskItemImpact impact = DiskItemImpact::of(identity.path, *growth.kind, appOwners ? appOwners() : AppOwnerIndex());
        row->addWidget(identity.makeIcon(20), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Spacing::xxxs);
        auto* top = new QHBoxLayout;
        top->setSpacing(Spacing::s);
        auto* name = new TextLabel(identity.name, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary());
        // A long name is cut to fit, so the tooltip carries the full path.
        name->setElided(true);
        name->setToolTip(FileNames::visible(identity.path));
        top->addWidget(name, 0, Qt::AlignVCenter);
        top->addWidget(new ImpactChip(impact.level), 0, Qt::AlignVCenter);
        top->addStretch(1);
        texts->addLayout(top);
        auto* consequence = new TextLabel(impact.consequence, Fonts::system(TextStyle::footnote), ColorRoles::secondary());
        consequence->setElided(true);
        consequence->setToolTip(impact.consequence);
        texts->addWidget(consequence);
        row->addLayout(texts, 1);
    } else {
        row->addSpacing(Spacing::section);
        row->addWidget(new TextLabel(spokenName, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary()), 1,
                       Qt::AlignVCenter);
    }
    row->addSpacing(Spacing::s);

    // Digits of equal width keep the figures steady from row to row.
    auto* grown = new TextLabel(grownText(growth), Fonts::withTabularDigits(Fonts::system(TextStyle::callout, QFont::DemiBold)),
                                ColorRoles::of(Palette::warning));
    grown->setToolTip(growth.isAtLeast
                          ? QStringLiteral("It wasn’t among the largest items at the start, so this is the least it can have grown.")
                          : QStringLiteral("How much it grew over this period."));
    row->addWidget(grown, 0, Qt::AlignVCenter);

    // Without a place on disk the button keeps its place but never shows.
    const QStringList paths = growth.url ? QStringList {growth.url->toLocalFile()} : QStringList {};
    m_reveal = new RevealButton(
        paths, growth.url ? QStringLiteral("Show ") + spokenName + QStringLiteral(" in your file manager") : QString(),
        QStringLiteral("Show in Folder"));
    m_reveal->setShownOnRowHover(true);
    if (!growth.url) {
        // Opacity alone would leave an invisible button that still takes clicks and Tab focus, so
        // it is disabled and taken out of the focus order too.
        m_reveal->setEnabled(false);
        m_reveal->setFocusPolicy(Qt::NoFocus);
        auto* keepsPlace = new QGraphicsOpacityEffect(m_reveal);
        keepsPlace->setOpacity(0);
        m_reveal->setGraphicsEffect(keepsPlace);
    }
    row->addWidget(m_reveal, 0, Qt::AlignVCenter);
}

// The button can't see the pointer elsewhere on the row, so the row reports entering and leaving.
void DiskGrowthRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_reveal->setRowHovered(true);
}

void DiskGrowthRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_reveal->setRowHovered(false);
}

} // namespace sprylo
