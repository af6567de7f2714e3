/*
 * Lays out a page heading: a symbol, a title and, where given, an info button in one row, with an
 * optional subtitle wrapping beneath. The scope picks the symbol and wording through three static
 * functions, which need no header to be built; caches has its own set and any other scope gets the
 * check-up's.
 */
#include "UI/CheckUp/CheckUpHeader.h"

#include "UI/Components/Widgets/AccessibleTraits.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sprylo {

QString CheckUpHeader::title(CheckUpScope scope)
{
    return scope == CheckUpScope::caches ? QStringLiteral("Clear caches") : QStringLiteral("Check up this computer");
}

QString CheckUpHeader::symbolName(CheckUpScope scope)
{
    return scope == CheckUpScope::caches ? QStringLiteral("arrow.clockwise") : QStringLiteral("stethoscope");
}

QString CheckUpHeader::subject(CheckUpScope scope)
{
    return scope == CheckUpScope::caches ? QStringLiteral("Clear caches") : QStringLiteral("the Check-up");
}

CheckUpHeader::CheckUpHeader(CheckUpScope scope, const std::optional<QString>& subtitle, const std::optional<QString>& info,
                             QWidget* parent)
    : QWidget(parent)
{
    // Takes the width offered but keeps to the height of its hint, so spare height on the page
    // goes elsewhere.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xxs);
    auto* row = new QHBoxLayout;
    row->setSpacing(Spacing::s);
    const QFont font = Fonts::system(TextStyle::title2, QFont::DemiBold);
    m_symbol = new SymbolView(symbolName(scope), 20, ColorRoles::of(Palette::accentText), this);
    m_symbol->setAccessibleName(QString());
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_title = new TextLabel(title(scope), font, ColorRoles::primary(), this);
    // Lets assistive technology treat the title as a heading, which its larger font alone would
    // not convey.
    AccessibleTraits::markAsHeading(m_title);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    if (info) {
        m_info = new InfoButton(*info, subject(scope), 13, this);
        row->addWidget(m_info, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, so the symbol, title and button stay together at the start of the
    // row.
    row->addStretch(1);
    column->addLayout(row);
    // Tests whether a subtitle was given, not whether it has text: an empty string still adds a
    // label.
    if (subtitle) {
        m_subtitle = new TextLabel(*subtitle, Fonts::system(TextStyle::body), ColorRoles::secondary(), this);
        m_subtitle->setWrapping(true);
        column->addWidget(m_subtitle);
    }
}

} // namespace sprylo
