#include "UI/Components/Widgets/InfoTitle.h"

#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>

#include <cmath>

namespace sprylo {

namespace {

// Wrapping, the title still asks for the width of its text on one line, so
// it breaks only when the row has no room for it (a wrapping label on its
// own asks for about twenty characters and breaks beside empty space).
class TitleLabel : public TextLabel {
public:
    using TextLabel::TextLabel;

    QSize sizeHint() const override
    {
        if (!wordWrap())
            return TextLabel::sizeHint();
        const QMargins m = contentsMargins();
        const int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1 + m.left() + m.right();
        return QSize(width, heightForWidth(width));
    }
};

} // namespace

InfoTitle::InfoTitle(const QString& title, const QString& info, const QFont& font, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::xxs);
    const QFont titleFont = font == QFont() ? Fonts::system(TextStyle::body, QFont::DemiBold) : font;
    // Short of room, the title ends in "…" and the button stays beside it.
    m_label = new TitleLabel(title, titleFont, ColorRoles::primary(), this);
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
