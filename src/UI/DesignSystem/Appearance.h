#pragma once

#include "Platform/DesktopAppearance.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace sprylo {

// The appearance a view is drawn in: the colour scheme (light or dark, each
// with standard or increased contrast) and whether motion should be reduced.
// The desktop's setting is the default; the preview renderer and the tests
// force one, either for the whole program or for one widget tree.
class Appearance {
public:
    enum class Scheme { light, dark, lightHighContrast, darkHighContrast };

    constexpr Appearance() = default;
    constexpr explicit Appearance(Scheme scheme, bool reduceMotion = false)
        : m_scheme(scheme)
        , m_reduceMotion(reduceMotion)
    {
    }

    Scheme scheme() const { return m_scheme; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool isDark() const { return m_scheme == Scheme::dark || m_scheme == Scheme::darkHighContrast; }
    bool isHighContrast() const { return m_scheme == Scheme::lightHighContrast || m_scheme == Scheme::darkHighContrast; }
    Appearance withReduceMotion(bool on) const { return Appearance(m_scheme, on); }

    // "light", "dark", "lightHighContrast", "darkHighContrast".
    QString name() const;
    static std::optional<Appearance> fromName(const QString& name);

    bool operator==(const Appearance&) const = default;

    // The appearance the desktop asks for. Without a colour-scheme preference the
    // lightness of the widget palette's window colour decides light or dark.
    static Appearance fromDesktop(const DesktopAppearanceValues& values, bool paletteIsDark);

    // The program-wide appearance: the forced one when set, otherwise the
    // desktop's (read once, then kept current by the desktop's change signal).
    static Appearance current();
    // Forces the program-wide appearance (previews, tests); nullopt goes back
    // to following the desktop. Every widget repaints.
    static void force(std::optional<Appearance> appearance);

    // The appearance a widget draws in: the nearest forced one up its parent
    // chain, else the program-wide one.
    static Appearance of(const QWidget* widget);
    // Forces the appearance of one widget tree and repaints it.
    static void setFor(QWidget* widget, std::optional<Appearance> appearance);

private:
    Scheme m_scheme = Scheme::light;
    bool m_reduceMotion = false;
};

// Emits changed() whenever the program-wide appearance changes.
class AppearanceNotifier : public QObject {
    Q_OBJECT
public:
    static AppearanceNotifier& instance();
Q_SIGNALS:
    void changed();

private:
    AppearanceNotifier() = default;
};

} // namespace sprylo
