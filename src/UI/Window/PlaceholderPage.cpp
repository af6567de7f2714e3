/*
 * Paints a title and optional subtitle straight onto the widget, and on request adds a back button
 * whose click leaves the page as backRequested.
 */
#include "UI/Window/PlaceholderPage.h"

#include "UI/Components/Widgets/PageBackButton.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QPainter>

namespace sprylo {

PlaceholderPage::PlaceholderPage(QString title, QString subtitle, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
{
    // Read from the members, since the parameters have already been moved from.
    setAccessibleName(m_subtitle.isEmpty() ? m_title : m_title + QStringLiteral(", ") + m_subtitle);
}

void PlaceholderPage::setBack(const QString& returnTitle)
{
    // A repeated call replaces the earlier button; on the first, the pointer is null and the
    // delete does nothing.
    delete m_back;
    m_back = new PageBackButton(
        returnTitle, [this] { Q_EMIT backRequested(); }, this);
    m_back->move(20, 20);
    m_back->resize(m_back->sizeHint());
    // A child added to a page already on screen stays hidden until shown explicitly.
    m_back->show();
}

void PlaceholderPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Appearance appearance = Appearance::of(this);
    const QFont titleFont = Fonts::system(TextStyle::title, QFont::DemiBold);
    const int titleHeight = QFontMetrics(titleFont).height();
    // Trimming the bottom lifts the title by half its height: at height 20 it centres 10 above the
    // middle, and the subtitle, 24 lower, 14 below it.
    const QRect centre = rect().adjusted(0, 0, 0, -titleHeight);
    painter.setFont(titleFont);
    painter.setPen(SystemColor::primary(appearance));
    painter.drawText(centre, Qt::AlignCenter, m_title);
    if (!m_subtitle.isEmpty()) {
        painter.setFont(Fonts::system(TextStyle::body));
        painter.setPen(SystemColor::secondary(appearance));
        painter.drawText(centre.translated(0, titleHeight + 4), Qt::AlignCenter, m_subtitle);
    }
}

} // namespace sprylo
