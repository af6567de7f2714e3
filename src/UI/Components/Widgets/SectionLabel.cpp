/*
 * Sets up a text label as a small group caption and describes it to assistive technology as a
 * heading.
 */
#include "UI/Components/Widgets/SectionLabel.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/TextStyle.h"

namespace sprylo {

SectionLabel::SectionLabel(const QString& text, QWidget* parent)
    : TextLabel(text, Fonts::system(TextStyle::footnote, QFont::DemiBold), ColorRoles::secondary(), parent)
{
    setAccessibleName(text);
    setAccessibleDescription(QStringLiteral("Heading"));
}

} // namespace sprylo
