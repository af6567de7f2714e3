#include "UI/Storage/FolderMeasuringStatus.h"

#include "Storage/FolderExplorer.h"
#include "UI/Components/ActivitySpinner.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"

#include <QHBoxLayout>

namespace sprylo {

FolderMeasuringStatus::FolderMeasuringStatus(FolderExplorer& explorer, QWidget* parent)
    : QWidget(parent), m_explorer(explorer), m_spinner(new ActivitySpinner(12)),
      m_text(new TextLabel(QString(), Fonts::system(12), ColorRoles::secondary()))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_text->setElided(true);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    for (const auto changed : {&FolderExplorer::isMeasuringChanged, &FolderExplorer::itemsChanged,
                               &FolderExplorer::inFlightChanged})
        connect(&m_explorer, changed, this, &FolderMeasuringStatus::refresh);
    refresh();
}

QString FolderMeasuringStatus::text() const
{
    return m_text->text();
}

void FolderMeasuringStatus::refresh()
{
    const std::optional<QString> status = m_explorer.measuringStatus();
    m_text->setText(status.value_or(QString()));
    setVisible(status.has_value());
}

} // namespace sprylo
