#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace sprylo {

// What the desktop says about its appearance; absent values are unknown.
struct DesktopAppearanceValues {
    std::optional<int> colorScheme; // portal: 0 no preference, 1 dark, 2 light
    std::optional<int> contrast;    // portal: 0 normal, 1 high
    std::optional<bool> animations; // the desktop's animation switch
};

// Reads the desktop's appearance settings: the XDG desktop portal's
// "org.freedesktop.appearance" color-scheme and contrast, and the animation
// switch of GNOME ("org.gnome.desktop.interface" enable-animations) or KDE
// (AnimationDurationFactor 0 means no animations). Every value the desktop does
// not answer stays unknown.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    static DesktopAppearanceValues read();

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
