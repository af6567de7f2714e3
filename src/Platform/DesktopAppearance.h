#pragma once

#include "UI/DesignSystem/Appearance.h"

#include <QDBusVariant>
#include <QObject>

namespace sprylo {

// Reads the desktop's appearance settings: the XDG desktop portal's
// "org.freedesktop.appearance" color-scheme and contrast, and the animation
// switch of GNOME ("org.gnome.desktop.interface" enable-animations) or KDE
// (AnimationDurationFactor 0 means no animations). Every value the desktop does
// not answer stays unknown.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    static Appearance::DesktopValues read();

    // Listens to the portal's SettingChanged signal; emits changed() when one
    // of the values above changes.
    static DesktopAppearance& monitor();

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    DesktopAppearance();
};

} // namespace sprylo
