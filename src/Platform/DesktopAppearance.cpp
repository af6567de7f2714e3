/*
 * Reads appearance settings from the desktop portal over the session bus and reports when one of
 * them changes. read() asks for each key with a blocking call and leaves a value unset when no
 * usable answer comes. The monitor carries no values: changed() merely says that a new read() is
 * worthwhile. The keys that read() asks for and those onSettingChanged() lets through must stay
 * the same set.
 */
#include "Platform/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace sprylo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kGnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");

// The portal wraps the value in one or two variants.
QVariant unwrap(QVariant v)
{
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

std::optional<QVariant> readPortal(const QString& group, const QString& key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << group << key;
    // Waits at most 500 ms. read() makes up to four such calls, so a silent portal can hold its
    // caller for about two seconds.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant v = unwrap(reply.arguments().constFirst());
    if (!v.isValid())
        return std::nullopt;
    return v;
}

std::optional<bool> animationsFromValue(const QString& group, const QVariant& v)
{
    if (group == kGnomeGroup)
        return v.toBool();
    if (group == kKdeGroup) {
        // KDE's factor is parsed from text: "0" means off, "0.5" on, and text that is no number
        // leaves the switch unknown.
        bool ok = false;
        const double factor = v.toString().toDouble(&ok);
        if (ok)
            return factor > 0.0;
    }
    return std::nullopt;
}

} // namespace

DesktopAppearanceValues DesktopAppearance::read()
{
    DesktopAppearanceValues values;
    if (auto v = readPortal(kAppearanceGroup, QStringLiteral("color-scheme")))
        values.colorScheme = v->toInt();
    if (auto v = readPortal(kAppearanceGroup, QStringLiteral("contrast")))
        values.contrast = v->toInt();
    if (auto v = readPortal(kGnomeGroup, QStringLiteral("enable-animations")))
        values.animations = animationsFromValue(kGnomeGroup, *v);
    // This tests whether GNOME's key was answered, not what it said: an answer of false stands,
    // and KDE is not asked.
    if (!values.animations) {
        if (auto v = readPortal(kKdeGroup, QStringLiteral("AnimationDurationFactor")))
            values.animations = animationsFromValue(kKdeGroup, *v);
    }
    return values;
}

DesktopAppearance& DesktopAppearance::monitor()
{
    // Created by the first call and never deleted, so the reference stays valid until the process
    // ends.
    static DesktopAppearance* instance = new DesktopAppearance;
    return *instance;
}

DesktopAppearance::DesktopAppearance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The slot is looked up by its text at run time, so a renamed slot or changed parameters
        // would still compile but no longer connect.
        bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    }
}

void DesktopAppearance::onSettingChanged(const QString& group, const QString& key, const QDBusVariant&)
{
    const bool relevant = (group == kAppearanceGroup && (key == QLatin1String("color-scheme") || key == QLatin1String("contrast")))
        || (group == kGnomeGroup && key == QLatin1String("enable-animations"))
        || (group == kKdeGroup && key == QLatin1String("AnimationDurationFactor"));
    if (relevant)
        Q_EMIT changed();
}

} // namespace sprylo
