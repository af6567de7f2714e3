#include "UI/Components/SectionHeader.h"

#include "UI/Components/InfoButton.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"

#include <QHBoxLayout>

namespace sprylo {

SectionHeader::SectionHeader(const QString& title, const QString& info, QWidget* accessory, QWidget* parent)
    : QWidget(parent), m_accessory(accessory)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* titleGroup = new QHBoxLayout;
    titleGroup->setSpacing(6);
    m_title = new TextLabel(title, Fonts::system(22, QFont::Bold), ColorRoles::primary(), this);
    m_title->setAccessibleDescription(QStringLiteral("Heading"));
    titleGroup->addWidget(m_title, 0, Qt::AlignVCenter);
    if (!info.isEmpty()) {
        m_info = new InfoButton(info, title, 12, this);
        titleGroup->addWidget(m_info, 0, Qt::AlignVCenter);
    }
    row->addLayout(titleGroup);
    row->addStretch(1);
    if (accessory)
        row->addWidget(accessory, 0, Qt::AlignVCenter);
}

} // namespace sprylo
