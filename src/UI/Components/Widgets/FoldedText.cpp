/*
 * Shows a summary label and a link side by side, with the full text in a second label beneath
 * them. Both labels are filled once in the constructor. A click on the link runs toggle(), which
 * flips one flag and derives the link's caption and the full text's visibility from it, so the
 * three change together.
 */
#include "UI/Components/Widgets/FoldedText.h"

#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sprylo {

FoldedText::FoldedText(const QString& text, const QString& summary, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xs);

    auto* row = new QHBoxLayout;
    row->setSpacing(Spacing::none);
    auto* summaryLabel = new TextLabel(summary, Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
    summaryLabel->setWrapping(true);
    // The stretch of 1 gives the summary the spare width. Top alignment keeps the link beside the
    // first line when the summary wraps.
    row->addWidget(summaryLabel, 1, Qt::AlignTop);
    row->addSpacing(Spacing::s);
    m_link = new InkLinkButton(QStringLiteral("Read why"), this);
    m_link->setSystemLinkStyle(12);
    row->addWidget(m_link, 0, Qt::AlignTop);
    column->addLayout(row);

    m_full = new TextLabel(text, Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
    m_full->setWrapping(true);
    // Hidden to match m_expanded, which starts false.
    m_full->setVisible(false);
    column->addWidget(m_full);

    connect(m_link, &QAbstractButton::clicked, this, &FoldedText::toggle);
}

void FoldedText::toggle()
{
    m_expanded = !m_expanded;
    m_link->setText(m_expanded ? QStringLiteral("Less") : QStringLiteral("Read why"));
    m_full->setVisible(m_expanded);
}

} // namespace sprylo
