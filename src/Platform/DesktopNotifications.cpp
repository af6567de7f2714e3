/*
 * Posts notifications over D-Bus and turns the server's signals back into responses. post() sends
 * Notify without blocking; its reply supplies the notification's id and the server's unique bus
 * name, which are stored with the category and user info. Incoming signals pass through
 * signalled(), which matches them against that stored state before a slot acts on them. Closing a
 * notification removes its record, and a change of the service's owner clears all of them. Until a
 * Notify call has succeeded, signals are ignored.
 */
#include "Platform/DesktopNotifications.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace sprylo {

namespace {

// NotificationClosed's reason when the user dismissed the notification.
constexpr uint dismissedByUser = 2;

} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : NotificationCenter(parent)
    , m_bus(bus)
{
    const QString name = QString::fromLatin1(service);
    // The slots are named as text and looked up at run time, so renaming one or changing its
    // parameter breaks the connection without a compile error. They take the whole QDBusMessage
    // because signalled() needs its sender.
    m_bus.connect(name, QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(QDBusMessage)));
    m_bus.connect(name, QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(QDBusMessage)));
    auto* watcher = new QDBusServiceWatcher(name, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopNotifications::onOwnerChanged);
}

DesktopNotifications& DesktopNotifications::shared()
{
    // Initialized once, on the first call, and never deleted, so no destructor runs while other
    // statics are being torn down at exit.
    static DesktopNotifications* notifications = new DesktopNotifications; // lives to the end of the process
    return *notifications;
}

void DesktopNotifications::setCategories(const QList<NotificationCategory>& categories)
{
    // The new list replaces the old one entirely; if an identifier occurs twice, the later
    // category wins.
    m_categories.clear();
    for (const auto& category : categories)
        m_categories.insert(category.identifier, category);
}

void DesktopNotifications::post(const NotificationContent& content)
{
    // A tap on the notification itself opens the program; a registered
    // category adds its one action as a button.
    QStringList actions {QString::fromLatin1(NotificationResponse::defaultActionIdentifier), QString::fromLatin1(applicationName)};
    // The list is flat and alternates key and label, so entries must be added in pairs. The key is
    // what ActionInvoked later brings back. An unregistered category simply gets no button.
    if (auto it = m_categories.constFind(content.categoryIdentifier); it != m_categories.cend())
        actions << it->actionIdentifier << it->actionTitle;
    // The notification specification types urgency as a byte; a plain int would travel as a
    // different D-Bus type. The value 1 is normal urgency.
    const QVariantMap hints {
        {QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)},
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))},
    };
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QStringLiteral("Notify"));
    // Order and types must match the signature of Notify: name, id to replace, icon, title, body,
    // actions, hints, timeout. The id has to be unsigned, and 0 asks for a new notification. A
    // timeout of -1 leaves the duration to the server.
    call << QString::fromLatin1(applicationName) << m_lastIdByCategory.value(content.categoryIdentifier, 0u) << QString()
         << content.title << content.body << actions << hints << qint32(-1);

    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The content is captured by value because the reply arrives after post() has returned. With
    // this as context, the callback is not run once the object is gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, content](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            // Not shown, as with any other failed delivery; the first of a run is logged.
            m_serverFailure.failed(
                QStringLiteral("The desktop’s notification server did not show a notification: %1").arg(reply.error().message()));
            return;
        }
        m_serverFailure.recovered();
        const uint id = reply.value();
        // The sender of a reply is the server's unique name, not the well-known one. Signals carry
        // the same unique name, which is what signalled() compares.
        m_owner = reply.reply().service();
        const uint previous = m_lastIdByCategory.value(content.categoryIdentifier, 0u);
        // The server may assign a new id instead of reusing the old. With 7 stored and 9 returned,
        // the record of 7 goes, and later signals about 7 are ignored.
        if (previous != 0 && previous != id)
            m_shown.remove(previous);
        m_lastIdByCategory.insert(content.categoryIdentifier, id);
        m_shown.insert(id, {content.categoryIdentifier, content.userInfo});
    });
}

// The answer comes later, from the event loop, with an empty string for success or the error text.
// It is called unconditionally, so it must not be an empty function. m_owner is not set here; only
// a Notify reply does that.
void DesktopNotifications::requestAuthorization(std::function<void(const QString& error)> answer)
{
    // There is no permission to ask for: notifications can be shown when a
    // server answers.
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                             QString::fromLatin1(interface),
                                                             QStringLiteral("GetServerInformation"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, answer = std::move(answer)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            m_serverFailure.failed(QStringLiteral("The desktop’s notification server did not answer: %1").arg(w->error().message()));
        else
            m_serverFailure.recovered();
        answer(w->isError() ? w->error().message() : QString());
    });
}

std::optional<DesktopNotifications::Signalled> DesktopNotifications::signalled(const QDBusMessage& message) const
{
    const QList<QVariant> arguments = message.arguments();
    // Both signals carry two arguments, the id and a detail. The sender is checked before the id
    // is looked up, because ids mean something only within one server.
    if (m_owner.isEmpty() || message.service() != m_owner || arguments.size() != 2)
        return std::nullopt;
    const uint id = arguments.at(0).toUInt();
    auto it = m_shown.constFind(id);
    if (it == m_shown.cend())
        return std::nullopt;
    return Signalled {id, *it, arguments.at(1)};
}

void DesktopNotifications::onActionInvoked(const QDBusMessage& message)
{
    // The record stays in place, as the notification may still send its closing signal.
    if (auto s = signalled(message))
        Q_EMIT responseReceived({s->shown.categoryIdentifier, s->detail.toString(), s->shown.userInfo, false});
}

void DesktopNotifications::onNotificationClosed(const QDBusMessage& message)
{
    auto s = signalled(message);
    if (!s)
        return;
    // Forgetting comes before the response, so a receiver that posts again in this category does
    // not try to replace the closed notification. s holds copies and stays valid after the
    // removal.
    forget(s->id);
    // For other reasons, such as expiry, the record is dropped without a response.
    if (s->detail.toUInt() == dismissedByUser)
        Q_EMIT responseReceived({s->shown.categoryIdentifier, QStringLiteral("dismiss"), s->shown.userInfo, true});
}

// Runs when the service appears, disappears or changes hands. Keeping the old ids could match them
// by accident with those a new server hands out.
void DesktopNotifications::onOwnerChanged(const QString&, const QString&, const QString&)
{
    // A new server knows nothing of the old one's notifications.
    m_owner.clear();
    m_shown.clear();
    m_lastIdByCategory.clear();
}

void DesktopNotifications::forget(uint id)
{
    const QString category = m_shown.take(id).categoryIdentifier;
    // The category is cleared only if it still points to this id, so closing an older notification
    // leaves the id of a newer one alone.
    if (m_lastIdByCategory.value(category) == id)
        m_lastIdByCategory.remove(category);
}

} // namespace sprylo
