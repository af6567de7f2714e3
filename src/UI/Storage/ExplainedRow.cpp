/*
 * Builds a button out of a layout: title, value and chevron on one line, the wrapping explanation
 * below. A click on the row toggles the Disclosure, whose expandedChanged signal returns to the
 * row to renew its accessible description and its geometry. The size methods answer from the
 * layout, as the content is child labels and not a button's own text.
 */
#include "UI/Storage/ExplainedRow.h"

#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/Disclosure.h"
#include "UI/Storage/DisclosureChevron.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sprylo {

ExplainedRow::ExplainedRow(const QString& title, const QString& value, const QString& detail, QWidget* parent)
    : HoverButton(parent)
    , m_title(title)
    , m_value(value)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::xs, Spacing::none, Spacing::xs);
    column->setSpacing(Spacing::xxs);
    auto* line = new QHBoxLayout;
    line->setSpacing(Spacing::l);
    line->addWidget(new TextLabel(title, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary()), 0,
                    Qt::AlignVCenter);
    line->addStretch(1);
    line->addWidget(new TextLabel(value, Fonts::withTabularDigits(Fonts::system(TextStyle::body)), ColorRoles::primary()), 0,
                    Qt::AlignVCenter);
    m_chevron = new DisclosureChevron(false);
    line->addWidget(m_chevron, 0, Qt::AlignVCenter);
    column->addLayout(line);
    m_detail = new TextLabel(detail, Fonts::system(TextStyle::callout), ColorRoles::secondary());
    m_detail->setWrapping(true);
    m_detail->setContentsMargins(0, 0, 32, 0);
    column->addWidget(m_detail);

    // Takes the chevron and the label, so both must exist by now; its false matches the folded
    // chevron made above.
    m_disclosure = new Disclosure(m_chevron, m_detail, false, this);
    connect(m_disclosure, &Disclosure::expandedChanged, this, &ExplainedRow::expandedChanged);
    connect(this, &QAbstractButton::clicked, m_disclosure, &Disclosure::toggle);
    setToolTip(detail);
    setAccessibleName(title + QStringLiteral(", ") + value);
    // The signal was connected only after the disclosure was made, so the folded state's
    // description is set by hand here.
    expandedChanged(false);
}

bool ExplainedRow::isExpanded() const
{
    return m_disclosure->isExpanded();
}

void ExplainedRow::expandedChanged(bool expanded)
{
    // Says what the next click does, so it is the opposite of the state just reached.
    setAccessibleDescription(expanded ? QStringLiteral("Hides the explanation") : QStringLiteral("Shows what this is"));
    // Folding changes the hints below; without this the parent layout would keep the old height.
    updateGeometry();
}

QSize ExplainedRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize ExplainedRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

bool ExplainedRow::hasHeightForWidth() const
{
    // Only the unfolded explanation wraps.
    return layout()->hasHeightForWidth();
}

int ExplainedRow::heightForWidth(int width) const
{
    // A layout in which nothing wraps answers with a negative height; the plain hint's height then
    // serves for any width.
    const int height = layout()->totalHeightForWidth(width);
    return height >= 0 ? height : sizeHint().height();
}

} // namespace sprylo
