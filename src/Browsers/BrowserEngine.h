#pragma once

#include "Browsers/BrowserReport.h"
#include "Core/BackgroundWork.h"
#include "Core/Services.h"
#include "Core/Settings.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <functional>
#include <optional>

namespace sprylo {

// The running browsers' memory reports and tab counts, as the Memory page
// shows them. Lives on the main thread; inspections and counts run on its own
// pool and publish back here.
class BrowserEngine final : public QObject {
    Q_OBJECT
public:
    using Inspect = std::function<QList<BrowserReport>()>;
    using CountTabs = std::function<std::optional<int>(const Browser&)>;

    // What the engine reads: the running browsers' reports and a browser's tabs.
    struct Sources {
        Inspect inspect;
        CountTabs countTabs;

        // The browsers running on this machine.
        static Sources system();
    };

    // Takes the settings (which browsers' tabs are counted) from the services.
    explicit BrowserEngine(const Services& services, Sources sources = Sources::system(), QObject* parent = nullptr);

    const QList<BrowserReport>& reports() const { return m_reports; }
    const QHash<QString, int>& tabCounts() const { return m_tabCounts; }
    const QSet<QString>& countingTabs() const { return m_countingTabs; }
    const QSet<QString>& tabCountFailures() const { return m_tabCountFailures; }

    // Inspects the browsers, then re-counts the tabs of every reported browser
    // on the "tabCountBrowsers" list, one after another; `done` runs after.
    void refresh(std::function<void()> done = {});
    // Counts one browser's tabs; a second request while one runs is ignored.
    void countTabs(const Browser& browser, std::function<void()> done = {});

    // Refreshes every interval (10 s) until stopFollowing(); the next wait
    // begins once a refresh with its counts has finished.
    void follow();
    void stopFollowing();
    bool isFollowing() const { return m_following; }
    void setFollowInterval(int milliseconds) { m_followTimer.setInterval(milliseconds); }

Q_SIGNALS:
    void reportsChanged();
    void tabCountsChanged();

private:
    QStringList countedBrowsers() const;
    void countInOrder(QList<Browser> browsers, std::function<void()> done);
    void finishCount(const Browser& browser, std::optional<int> count);

    Settings* m_defaults;
    Inspect m_inspect;
    CountTabs m_countTabs;
    BackgroundWork m_work {QThread::idealThreadCount()};
    QTimer m_followTimer;
    bool m_following = false;
    QList<BrowserReport> m_reports;
    QHash<QString, int> m_tabCounts;
    QSet<QString> m_countingTabs;
    QSet<QString> m_tabCountFailures;
};

} // namespace sprylo
