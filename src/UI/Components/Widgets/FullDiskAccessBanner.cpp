/*
 * Lays out one row: a symbol, a title with its detail sentence and info button, then two buttons,
 * over a tinted rounded background. The wording and the command come from
 * FullDiskAccessExplanation, while the detail comes from the caller. The banner tests no access
 * and keeps no state about it; it only emits recheckRequested, and whoever listens decides what
 * follows.
 */
#include "UI/Components/Widgets/FullDiskAccessBanner.h"

#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>

namespace sprylo {

FullDiskAccessBanner::FullDiskAccessBanner(const QString& detail, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(Spacing::m);
    // The colour is passed as a function of the appearance, not as one fixed colour.
    row->addWidget(new SymbolView(
                       QStringLiteral("lock.shield"), 15, [](Appearance a) { return SystemColor::blue(a); }, this),
                   0, Qt::AlignVCenter);
    auto* texts = new QHBoxLayout;
    texts->setSpacing(Spacing::xs);
    texts->addWidget(new TextLabel(QStringLiteral("See your whole disk"), Fonts::system(TextStyle::callout, QFont::DemiBold),
                                   ColorRoles::primary(), this));
    auto* detailLabel = new TextLabel(detail, Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
    detailLabel->setElided(true);
    // The detail takes the spare width within the texts, and the texts take it within the row, so
    // a narrow banner shortens this sentence first.
    texts->addWidget(detailLabel, 1);
    texts->addWidget(new InfoButton(FullDiskAccessExplanation::text(), FullDiskAccessExplanation::subject(), 11, this));
    row->addLayout(texts, 1);
    row->addSpacing(Spacing::s);
    // No desktop has a settings page for a sandbox's folders, so the way to
    // grant them is the command, copied for the user to run.
    m_copyCommand = new StandardButton(FullDiskAccessExplanation::grantButtonTitle(), StandardButton::ControlSize::small, this);
    // The tooltip lets the user read the exact command before copying it.
    m_copyCommand->setToolTip(FullDiskAccessExplanation::grantCommand());
    m_recheck = new StandardButton(QStringLiteral("I’ve turned it on"), StandardButton::ControlSize::small, this);
    for (QAbstractButton* b : {m_copyCommand, m_recheck}) {
        row->addWidget(b, 0, Qt::AlignVCenter);
    }
    // Copying does not ask for a new test, since the command still has to be run by the user; that
    // request comes from the second button alone.
    connect(m_copyCommand, &QAbstractButton::clicked, this, [] { FullDiskAccessExplanation::copyGrantCommand(); });
    connect(m_recheck, &QAbstractButton::clicked, this, &FullDiskAccessBanner::recheckRequested);
}

void FullDiskAccessBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The appearance is looked up at each paint, so a repaint after a change picks up the new
    // blue. At 0.08 opacity, whatever lies behind the banner shows through.
    p.fillPath(Shapes::continuousRoundedRect(rect(), 10), withOpacity(SystemColor::blue(Appearance::of(this)), 0.08));
}

} // namespace sprylo
