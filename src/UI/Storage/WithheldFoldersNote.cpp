/*
 * Lays out one row with a lock symbol, a wrapping sentence, an info button and, at the right end,
 * a small button. Pressing that button grants nothing here: it is passed on as the grantRequested
 * signal, and whoever shows the note must act on it.
 */
#include "UI/Storage/WithheldFoldersNote.h"

#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>

namespace sprylo {

WithheldFoldersNote::WithheldFoldersNote(QWidget* parent)
    : QWidget(parent)
    , m_grant(new StandardButton(FullDiskAccessExplanation::grantButtonTitle(), StandardButton::ControlSize::small))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::m);
    auto* lock = new SymbolView(QStringLiteral("lock"), 11.5, ColorRoles::secondary());
    lock->setAccessibleName(QString());
    row->addWidget(lock, 0, Qt::AlignVCenter);
    auto* text = new TextLabel(QStringLiteral("Desktop, Documents and Downloads aren’t included."),
                               Fonts::system(TextStyle::callout), ColorRoles::secondary());
    text->setWrapping(true);
    row->addWidget(text, 0, Qt::AlignVCenter);
    row->addWidget(new InfoButton(FullDiskAccessExplanation::text(), FullDiskAccessExplanation::subject(), 11), 0,
                   Qt::AlignVCenter);
    m_grant->setToolTip(FullDiskAccessExplanation::grantCommand());
    // The stretch takes the spare width and so keeps the button at the right edge; the fixed space
    // still parts them when no width is spare.
    row->addStretch(1);
    row->addSpacing(Spacing::s);
    // The button was made without a parent; adding it here makes the note its parent, which then
    // deletes it.
    row->addWidget(m_grant, 0, Qt::AlignVCenter);
    connect(m_grant, &StandardButton::clicked, this, &WithheldFoldersNote::grantRequested);
}

} // namespace sprylo
