#pragma once

// Header only: the support library links the base library, and this draws
// widgets, so only the tests that link the application include it.

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

namespace sprylo::test {

// Renders the view at twice its size, light then dark, into
// build/screens/NAME-light.png and NAME-dark.png, for people to look at.
// False when an image cannot be written.
inline bool saveScreens(QWidget& view, const QString& name)
{
    const QString dir = QStringLiteral(SPRYLO_BUILD_DIR "/screens");
    QDir().mkpath(dir);
    for (const Appearance appearance : {Appearance(Appearance::Scheme::light, true), Appearance(Appearance::Scheme::dark, true)}) {
        Appearance::setFor(&view, appearance);
        // Nested layouts settle one level a pass.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Palette::page.resolve(appearance));
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        if (!image.save(QStringLiteral("%1/%2-%3.png").arg(dir, name, QLatin1String(appearance.isDark() ? "dark" : "light"))))
            return false;
    }
    return true;
}

} // namespace sprylo::test
