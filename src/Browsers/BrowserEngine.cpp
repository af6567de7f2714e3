#include "Browsers/BrowserEngine.h"

#include "Browsers/BrowserInspector.h"
#include "Browsers/TabCounter.h"

#include <algorithm>

namespace sprylo {

BrowserEngine::Sources BrowserEngine::Sources::system()
{
    return {[] { return BrowserInspector::reports(); }, TabCounter::count};
}

BrowserEngine::BrowserEngine(const Services& services, Sources sources, QObject* parent)
    : QObject(parent)
    , m_defaults(services.settings)
    , m_inspect(std::move(sources.inspect))
    , m_countTabs(std::move(sources.countTabs))
{
    m_work.setReadsOnly(true);
    m_followTimer.setSingleShot(true);
    m_followTimer.setInterval(10000);
    m_followTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_followTimer, &QTimer::timeout, this, [this] {
        if (!m_following)
            return;
        refresh([this] {
            if (m_following)
                m_followTimer.start();
        });
    });
}

QStringList BrowserEngine::countedBrowsers() const
{
    return m_defaults ? m_defaults->value(SettingKey::tabCountBrowsers).toStringList() : QStringList();
}

void BrowserEngine::refresh(std::function<void()> done)
{
    m_work.each(m_inspect, [this, done](QList<BrowserReport> reports) {
        m_reports = reports;
        Q_EMIT reportsChanged();
        QList<Browser> browsers;
        for (const BrowserReport& report : m_reports)
            browsers << report.browser;
        countInOrder(browsers, done);
    });
}

void BrowserEngine::countInOrder(QList<Browser> browsers, std::function<void()> done)
{
    while (!browsers.isEmpty()) {
        const Browser browser = browsers.takeFirst();
        // The list is read afresh for each browser: a count can change it.
        if (countedBrowsers().contains(browser.bundleID)) {
            countTabs(browser, [this, browsers, done] { countInOrder(browsers, done); });
            return;
        }
    }
    if (done)
        done();
}

void BrowserEngine::countTabs(const Browser& browser, std::function<void()> done)
{
    if (m_countingTabs.contains(browser.bundleID)) {
        if (done)
            done();
        return;
    }
    m_countingTabs.insert(browser.bundleID);
    Q_EMIT tabCountsChanged();
    const CountTabs counter = m_countTabs;
    m_work.each([counter, browser] { return counter(browser); },
                [this, browser, done](std::optional<int> count) {
                    finishCount(browser, count);
                    if (done)
                        done();
                });
}

void BrowserEngine::finishCount(const Browser& browser, std::optional<int> count)
{
    const QString id = browser.bundleID;
    QStringList counted = countedBrowsers();
    if (count) {
        m_tabCounts.insert(id, *count);
        m_tabCountFailures.remove(id);
        if (!counted.contains(id))
            counted << id;
    } else {
        m_tabCounts.remove(id);
        m_tabCountFailures.insert(id);
        counted.removeAll(id);
    }
    std::sort(counted.begin(), counted.end());
    if (m_defaults)
        m_defaults->setValue(SettingKey::tabCountBrowsers, counted);
    m_countingTabs.remove(id);
    Q_EMIT tabCountsChanged();
}

void BrowserEngine::follow()
{
    if (m_following)
        return;
    m_following = true;
    m_followTimer.start();
}

void BrowserEngine::stopFollowing()
{
    m_following = false;
    m_followTimer.stop();
}

} // namespace sprylo
