/*
 * Turns the appearance a window is drawn in into a widget palette and keeps it applied. Following
 * a root marks it with a property, sets the palette at once and sets it again at each appearance
 * notification. Windows already below the root are found by searching its descendants; later ones
 * are caught by an application-wide event filter, which looks up their parent chain for the mark.
 */
#include "UI/DesignSystem/ControlPalette.h"

#include "UI/DesignSystem/ControlStyle.h"
#include "UI/DesignSystem/Palette.h"

#include <QCoreApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace sprylo::ControlPalette {

namespace {

// Starts from the palette passed in, so roles not set here keep their colours.
QPalette paletteFor(Appearance a, QPalette p)
{
    const QColor text = SystemColor::primary(a);
    const QColor surface = Palette::surface.resolve(a);
    const QColor tile = Palette::tile.resolve(a);
    // Active and inactive get the same colours, so a window looks the same when it loses
    // activation. Disabled is set apart below, with fainter text.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, Palette::page.resolve(a));
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, tile);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, a.isDark() ? tile.lighter(115) : surface);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::PlaceholderText, SystemColor::secondary(a));
        p.setColor(group, QPalette::ToolTipBase, surface);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Highlight, SystemColor::blue(a));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Light, a.isDark() ? tile.lighter(140) : Qt::white);
        p.setColor(group, QPalette::Midlight, a.isDark() ? tile.lighter(120) : tile);
        p.setColor(group, QPalette::Mid, SystemColor::separator(a));
        p.setColor(group, QPalette::Dark, withOpacity(text, 0.35));
        p.setColor(group, QPalette::Shadow, withOpacity(Qt::black, a.isDark() ? 0.6 : 0.25));
    }
    p.setColor(QPalette::Disabled, QPalette::ButtonText, SystemColor::tertiary(a));
    p.setColor(QPalette::Disabled, QPalette::Text, SystemColor::tertiary(a));
    p.setColor(QPalette::Disabled, QPalette::WindowText, SystemColor::tertiary(a));
    p.setColor(QPalette::Disabled, QPalette::Button, a.isDark() ? tile : surface);
    p.setColor(QPalette::Disabled, QPalette::Base, a.isDark() ? tile : surface);
    p.setColor(QPalette::Disabled, QPalette::Window, Palette::page.resolve(a));
    p.setColor(QPalette::Disabled, QPalette::Light, a.isDark() ? tile : Qt::white);
    return p;
}

void applyToWindow(QWidget* window)
{
    // The appearance lookup climbs past window borders, so a dialog takes the forced appearance of
    // the widget that owns it.
    window->setPalette(paletteFor(Appearance::of(window), window->palette()));
}

constexpr const char* kFollowed = "spryloFollowsPalette";

// A window of a followed tree made after it was followed (a dialog, a menu,
// a list's popup) takes the palette as it first shows.
class NewWindows : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the events of every object in the main thread, so the cheap tests come
        // first; the widget test also makes the cast below valid. Each path returns false, which
        // lets the widget still handle its own polishing.
        if (event->type() != QEvent::Polish || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        // Starts at the parent: a window without one has no followed owner to take a palette from.
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (up->property(kFollowed).toBool()) {
                applyToWindow(widget);
                break;
            }
        }
        return false;
    }
};

void watchNewWindows()
{
    // The application owns the filter and deletes it at its end; the guarded pointer then turns
    // null, so a later application gets a new one.
    static QPointer<NewWindows> watcher;
    if (watcher || !QCoreApplication::instance())
        return;
    watcher = new NewWindows(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

} // namespace

void apply(QWidget* root)
{
    if (!root)
        return;
    applyToWindow(root);
    // Palettes stop at windows: the tree's menus, popups and dialogs take it too.
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // Other children are skipped because they inherit the palette from their window.
        if (child->isWindow())
            applyToWindow(child);
    }
}

void follow(QWidget* root)
{
    // The mark also guards against a second call, which would connect again and apply the palette
    // twice at each change.
    if (!root || root->property(kFollowed).toBool())
        return;
    // Marked before the filter can run, since the filter recognises followed trees by this
    // property alone. The connection made below has the root as its context, so it ends with the
    // root and never uses a dangling pointer.
    root->setProperty(kFollowed, true);
    ControlStyle::install();
    watchNewWindows();
    apply(root);
    // Again when the program's appearance or a forced one changes.
    QObject::connect(&AppearanceNotifier::instance(), &AppearanceNotifier::changed, root, [root] { apply(root); });
}

} // namespace sprylo::ControlPalette
