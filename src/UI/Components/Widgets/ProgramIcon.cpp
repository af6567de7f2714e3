/*
 * Looks the icon up in the theme by the bundle identifier and serves it as an icon, a pixmap or
 * the window icon.
 */
#include "UI/Components/Widgets/ProgramIcon.h"

#include "Core/Bundle.h"

#include <QApplication>
#include <QWidget>

namespace sprylo::ProgramIcon {

QIcon icon()
{
    static const QIcon builtIn(QStringLiteral(":/icon/com.meridelkasto.sprylo.svg"));
    return QIcon::fromTheme(Bundle::identifier(), builtIn);
}

QPixmap pixmap(int side, const QWidget* in)
{
    return icon().pixmap(QSize(side, side), in ? in->devicePixelRatioF() : 1.0);
}

void install()
{
    // Does nothing when there is no application object or it is not a QApplication.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setWindowIcon(icon());
}

} // namespace sprylo::ProgramIcon
