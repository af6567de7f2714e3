#include "UI/Components/Widgets/InfoTitle.h"

#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>

namespace sprylo {

InfoTitle::InfoTitle(const QString& title, const QString& info, const QFont& font, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::xxs);
    const QFont titleFont = font == QFont() ? Fonts::system(TextStyle::body, QFont::DemiBold) : font;
    // Short of room, the title ends in "…" and the button stays beside it.
    m_label = new TextLabel(title, titleFont, ColorRoles::primary(), this);
    m_label->setElided(true);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    if (!info.isEmpty()) {
        m_info = new InfoButton(info, title, 11, this);
        row->addWidget(m_info, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
}

void InfoTitle::setWrapping(bool wrap)
{
    m_label->setElided(!wrap);
    m_label->setWrapping(wrap);
}

} // namespace sprylo
