/*
 * Builds a fixed column of symbol, title and wrapping message once, in the constructor; the parts
 * are children of the view, which deletes them, and are reachable afterwards through its
 * accessors. The constructor taking a palette colour only turns it into a colour role and
 * delegates.
 */
#include "UI/Components/Widgets/EmptyStateView.h"

#include "UI/Components/Widgets/SymbolView.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sprylo {

EmptyStateView::EmptyStateView(const QString& symbolName, const QString& title, const QString& message, ColorRole tint,
                               QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 28, 0, 28);
    column->setSpacing(Spacing::s);
    m_symbol = new SymbolView(symbolName, 30, std::move(tint), this);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_title = new TextLabel(title, Fonts::system(TextStyle::headline, QFont::DemiBold), ColorRoles::primary(), this);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_message = new TextLabel(message, Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
    m_message->setWrapping(true);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setMaximumWidth(420);
    // The wrapped message grows taller as it gets narrower, and the layout asks for that height
    // only if the size policy says so.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    m_message->setSizePolicy(policy);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    // The stretch of 100 against 1 on each side gives the message nearly all the width until it
    // reaches its maximum of 420; the rest is then shared by the two sides, about 100 each in a
    // view 620 wide.
    centred->addWidget(m_message, 100);
    centred->addStretch(1);
    column->addLayout(centred);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

EmptyStateView::EmptyStateView(const QString& symbolName, const QString& title, const QString& message, const PaletteColor& tint,
                               QWidget* parent)
    : EmptyStateView(symbolName, title, message, ColorRoles::of(tint), parent)
{
}

} // namespace sprylo
