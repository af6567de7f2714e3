/*
 * Runs one update check at a time, started by a timer or by the user, and both ways meet in
 * check(). That method hands the feed address to the fetch function, and the answer's callback
 * compares the release found with the current version, updates the stored state and emits the
 * signals. The feed address is read from the settings again for each check, so a changed setting
 * counts from the next one.
 */
#include "Services/AppUpdater.h"

#include "Core/Bundle.h"
#include "Core/Settings.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace sprylo {

AppUpdater::AppUpdater(Settings& settings, AppUpdateChecker::Fetch fetch, QString currentVersion, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_fetch(std::move(fetch))
    , m_currentVersion(std::move(currentVersion))
{
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The timer first fires after a minute; setting the interval here moves it to once a day
        // from then on. It keeps running while automatic checks are off, so switching them on
        // needs no restart.
        m_timer.setInterval(automaticIntervalMs);
        scheduledCheck();
    });
}

AppUpdater* AppUpdater::overNetwork(Settings& settings, QObject* parent)
{
    // The fetch function needs the network object before the updater exists, so the parent that
    // will delete it can only be set afterwards.
    auto* network = new QNetworkAccessManager;
    auto* updater = new AppUpdater(settings, AppUpdateChecker::networkFetch(network), Bundle::shortVersion(), parent);
    network->setParent(updater);
    return updater;
}

std::optional<QUrl> AppUpdater::feedUrl() const
{
    const QString value = m_settings.value(SettingKey::updateFeedOverride).toString().trimmed();
    if (value.isEmpty())
        return std::nullopt;
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool AppUpdater::canCheckForUpdates() const
{
    return !m_checking && feedUrl().has_value();
}

bool AppUpdater::automaticallyChecks() const
{
    return m_settings.value(SettingKey::automaticallyChecksForUpdates, true).toBool();
}

void AppUpdater::setAutomaticallyChecks(bool on)
{
    if (on == automaticallyChecks())
        return;
    m_settings.setValue(SettingKey::automaticallyChecksForUpdates, on);
    Q_EMIT changed();
}

void AppUpdater::start()
{
    m_timer.start(firstAutomaticCheckMs);
}

void AppUpdater::checkForUpdates()
{
    check(true);
}

void AppUpdater::scheduledCheck()
{
    if (automaticallyChecks())
        check(false);
}

void AppUpdater::attendToUpdate()
{
    if (!m_pendingVersion)
        return;
    m_pendingVersion.reset();
    Q_EMIT changed();
}

void AppUpdater::check(bool userStarted)
{
    const auto feed = feedUrl();
    // A user-started call is answered at once: noFeed without a feed, failed while another check
    // runs or when there is no fetch function. A scheduled one ends silently.
    if (!feed || m_checking || !m_fetch) {
        if (userStarted)
            Q_EMIT userCheckFinished({feed ? CheckResult::Kind::failed : CheckResult::Kind::noFeed, std::nullopt});
        return;
    }
    // Set before the fetch starts, so that an answer delivered within the call itself still clears
    // it.
    m_checking = true;
    Q_EMIT changed();
    // The updater may be destroyed before the answer comes; the guarded pointer is then null and
    // the callback touches nothing.
    QPointer<AppUpdater> self(this);
    m_fetch(*feed, [self, userStarted](const AppUpdateChecker::FetchAnswer& answer) {
        if (!self)
            return;
        const std::optional<QByteArray>& body = answer.body;
        self->m_checking = false;
        CheckResult result;
        const auto release = body ? Appcast::latest(*body, AppUpdateChecker::systemVersion()) : std::nullopt;
        // A failed check leaves the available and pending versions as an earlier check set them.
        if (!body || !release) {
            result.kind = CheckResult::Kind::failed;
        } else if (Appcast::isNewer(release->display, self->m_currentVersion)) {
            result.kind = CheckResult::Kind::available;
            result.release = Release {release->display, release->link};
            self->m_available = result.release;
            // A reminder only for what a scheduled check found.
            if (userStarted)
                self->m_pendingVersion.reset(); // the user sees it now
            else
                self->m_pendingVersion = release->display;
        } else {
            result.kind = CheckResult::Kind::upToDate;
            self->m_available.reset();
        }
        Q_EMIT self->changed();
        if (userStarted)
            Q_EMIT self->userCheckFinished(result);
    });
}

} // namespace sprylo
