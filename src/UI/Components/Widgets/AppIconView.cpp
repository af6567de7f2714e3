#include "UI/Components/Widgets/AppIconView.h"

#include "Platform/RegularFile.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Symbol.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace sprylo {

AppIconView::AppIconView(const std::optional<QString>& icon, double side, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
{
    const int s = static_cast<int>(std::lround(side));
    setFixedSize(s, s);
    setIcon(icon);
}

void AppIconView::setIcon(const std::optional<QString>& icon)
{
    m_name = icon;
    m_icon = resolve(icon);
    update();
}

QIcon AppIconView::resolve(const std::optional<QString>& icon)
{
    if (!icon || icon->isEmpty())
        return {};
    if (QFileInfo(*icon).isAbsolute()) {
        // An icon another program names may be a FIFO or a device: reading
        // it would stall the window, so only a regular file is drawn.
        if (!RegularFile::isRegular(*icon))
            return {};
        return QIcon(*icon);
    }
    return QIcon::fromTheme(*icon);
}

QIcon AppIconCache::icon(const std::optional<QString>& name) const
{
    if (!name || name->isEmpty())
        return {};
    auto it = m_icons.constFind(*name);
    if (it == m_icons.cend())
        it = m_icons.insert(*name, AppIconView::resolve(name));
    return *it;
}

QSize AppIconView::sizeHint() const
{
    const int s = static_cast<int>(std::lround(m_side));
    return QSize(s, s);
}

void AppIconView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    if (!m_icon.isNull()) {
        m_icon.paint(&p, rect(), Qt::AlignCenter);
        return;
    }
    const Appearance a = Appearance::of(this);
    p.fillPath(Shapes::continuousRoundedRect(r, 5), SystemColor::tertiaryFill(a));
    const double side = Symbol::boxSide(10);
    Symbol::paint(p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), QStringLiteral("terminal.fill"),
                  SystemColor::secondary(a));
}

} // namespace sprylo
