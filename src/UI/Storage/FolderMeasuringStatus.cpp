/*
 * Keeps a one-line status row in step with a FolderExplorer. Three of its change signals lead to
 * one refresh, which reads the status anew, writes the text and shows or hides the whole row.
 */
#include "UI/Storage/FolderMeasuringStatus.h"

#include "Platform/FileNames.h"
#include "Storage/Explorer/FolderExplorer.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>

namespace sprylo {

FolderMeasuringStatus::FolderMeasuringStatus(FolderExplorer& explorer, QWidget* parent)
    : QWidget(parent)
    , m_explorer(explorer)
    , m_spinner(new ActivitySpinner(12))
    , m_text(new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary()))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::xs);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_text->setElided(true);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    // The braced list deduces a single pointer type, so a signal added here must have the same
    // signature as the others.
    for (const auto changed :
         {&FolderExplorer::isMeasuringChanged, &FolderExplorer::itemsChanged, &FolderExplorer::inFlightChanged})
        connect(&m_explorer, changed, this, &FolderMeasuringStatus::refresh);
    // No signal has arrived yet, so this call gives the row its first text and hides it when there
    // is no status.
    refresh();
}

QString FolderMeasuringStatus::text() const
{
    return m_text->text();
}

void FolderMeasuringStatus::refresh()
{
    const std::optional<QString> status = m_explorer.measuringStatus();
    m_text->setText(FileNames::visible(status.value_or(QString()))); // it names the folder measured
    setVisible(status.has_value());
}

} // namespace sprylo
