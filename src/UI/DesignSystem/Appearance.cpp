/*
 * Decides which appearance a widget draws in. One shared state holds a forced appearance, a cached
 * desktop reading and the widgets with their own; a lookup climbs the parent chain through those
 * widgets, then falls back to the forced value and last to the desktop's. Changes schedule
 * repaints and go out through the notifier, so that listeners can renew what a repaint alone would
 * not.
 */
#include "UI/DesignSystem/Appearance.h"

#include "Platform/DesktopAppearance.h"

#include <QApplication>
#include <QHash>
#include <QPalette>
#include <QWidget>

namespace sprylo {

namespace {

struct State {
    std::optional<Appearance> forced;
    std::optional<Appearance> desktop; // cached reading of the desktop
    // The widgets given an appearance of their own (a preview, a test), with
    // it: every widget asks for its appearance each time it is drawn, and
    // finds it here without a look at the widgets' properties.
    QHash<const QWidget*, Appearance> ownAppearance;
};

State& state()
{
    static State s;
    return s;
}

bool paletteIsDark()
{
    // Without a GUI application there is no palette to ask, and the answer is light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void repaintAll()
{
    // Widgets exist only under a QApplication; the signal goes out in any case.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const auto widgets = QApplication::allWidgets();
        for (QWidget* w : widgets)
            w->update();
    }
    Q_EMIT AppearanceNotifier::instance().changed();
}

Appearance readDesktop()
{
    return Appearance::fromDesktop(DesktopAppearance::read(), paletteIsDark());
}

} // namespace

QString Appearance::name() const
{
    switch (m_scheme) {
    case Scheme::light: return QStringLiteral("light");
    case Scheme::dark: return QStringLiteral("dark");
    case Scheme::lightHighContrast: return QStringLiteral("lightHighContrast");
    case Scheme::darkHighContrast: return QStringLiteral("darkHighContrast");
    }
    return QStringLiteral("light");
}

std::optional<Appearance> Appearance::fromName(const QString& name)
{
    // Compares against name() itself, so both directions share one set of strings. The match is
    // case-sensitive, and the result never asks for reduced motion.
    for (Scheme s : {Scheme::light, Scheme::dark, Scheme::lightHighContrast, Scheme::darkHighContrast}) {
        if (Appearance(s).name() == name)
            return Appearance(s);
    }
    return std::nullopt;
}

Appearance Appearance::fromDesktop(const DesktopAppearanceValues& values, bool paletteDark)
{
    // The palette decides only when the desktop states neither 1 nor 2. A dark palette with colour
    // scheme 2 and contrast 1 gives lightHighContrast.
    bool dark = paletteDark;
    if (values.colorScheme == 1)
        dark = true;
    else if (values.colorScheme == 2)
        dark = false;
    const bool high = values.contrast == 1;
    const Scheme scheme = dark ? (high ? Scheme::darkHighContrast : Scheme::dark)
                               : (high ? Scheme::lightHighContrast : Scheme::light);
    // Only an explicit "no animations" reduces motion; a missing value leaves it on.
    const bool reduce = values.animations.has_value() && !*values.animations;
    return Appearance(scheme, reduce);
}

Appearance Appearance::current()
{
    State& s = state();
    if (s.forced)
        return *s.forced;
    // The first reading also makes the connection, and since the cache is never emptied again, it
    // is made once. A desktop change under a forced appearance still renews the cache but repaints
    // nothing, so lifting the force shows the latest setting.
    if (!s.desktop) {
        s.desktop = readDesktop();
        QObject::connect(&DesktopAppearance::monitor(), &DesktopAppearance::changed, &AppearanceNotifier::instance(), [] {
            const Appearance fresh = readDesktop();
            if (state().desktop != fresh) {
                state().desktop = fresh;
                if (!state().forced)
                    repaintAll();
            }
        });
    }
    return *s.desktop;
}

void Appearance::force(std::optional<Appearance> appearance)
{
    // Compares what is in effect before and after, so forcing the appearance already shown
    // repaints nothing.
    const Appearance before = current();
    state().forced = appearance;
    if (current() != before)
        repaintAll();
}

Appearance Appearance::of(const QWidget* widget)
{
    const QHash<const QWidget*, Appearance>& own = state().ownAppearance;
    // With no widget holding its own appearance, the climb is skipped altogether.
    for (const QWidget* w = own.isEmpty() ? nullptr : widget; w; w = w->parentWidget()) {
        if (const auto it = own.constFind(w); it != own.cend())
            return *it;
    }
    return current();
}

void Appearance::setFor(QWidget* widget, std::optional<Appearance> appearance)
{
    if (!widget)
        return;
    QHash<const QWidget*, Appearance>& own = state().ownAppearance;
    if (appearance) {
        // The entry must go with the widget: the map is keyed by address, and a later widget at
        // the same address would otherwise inherit it. Replacing an existing entry needs no second
        // connection.
        if (!own.contains(widget))
            QObject::connect(widget, &QObject::destroyed, [widget] { state().ownAppearance.remove(widget); });
        own.insert(widget, *appearance);
    } else {
        own.remove(widget);
    }
    widget->update();
    const auto children = widget->findChildren<QWidget*>();
    for (QWidget* child : children)
        child->update();
    // Sent although the program-wide appearance is unchanged, since listeners such as the control
    // palette must renew this tree's colours too.
    Q_EMIT AppearanceNotifier::instance().changed();
}

AppearanceNotifier& AppearanceNotifier::instance()
{
    // Created on first use and not deleted, so it outlasts static destruction.
    static AppearanceNotifier* notifier = new AppearanceNotifier;
    return *notifier;
}

} // namespace sprylo
