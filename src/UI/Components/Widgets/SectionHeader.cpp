/*
 * Lays out a section title with its information button close beside it, and pushes the accessory
 * to the trailing edge with a stretch. The title is described as a heading to assistive
 * technology.
 */
#include "UI/Components/Widgets/SectionHeader.h"

#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>

namespace sprylo {

SectionHeader::SectionHeader(const QString& title, const QString& info, QWidget* accessory, QWidget* parent)
    : QWidget(parent)
    , m_accessory(accessory)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::l);

    auto* titleGroup = new QHBoxLayout;
    titleGroup->setSpacing(Spacing::xs);
    m_title = new TextLabel(title, Fonts::system(TextStyle::title, QFont::Bold), ColorRoles::primary(), this);
    m_title->setAccessibleDescription(QStringLiteral("Heading"));
    titleGroup->addWidget(m_title, 0, Qt::AlignVCenter);
    // Without an explanation no button is made and m_info stays null, so callers of infoButton()
    // must check it.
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
