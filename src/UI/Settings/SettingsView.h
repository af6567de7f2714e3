#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;

namespace sprylo {

class AppUpdater;
class ImpactLog;
class ImpactStrip;
class NetworkDisclosure;
class NotificationCenter;
class NotificationOptions;
class SupportReporter;
class Preferences;
class SymbolView;
class TextLabel;

// The Settings section: one scrolling page that edits every setting, shows
// what Sprylo has done so far, says whether it can read the whole home
// folder, offers a support report, tells where it connects over the network,
// and explains why there is no memory-cleaning button. Each control writes
// its setting at once; whoever obeys the setting follows it. Main thread.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    // Where the page reads the machine and what it acts through, besides the
    // settings; each function absent: the program's own. The notifications
    // are required; without a way to send the report, the button does nothing.
    struct Sources {
        std::function<bool()> opensAtLogin;           // whether the autostart entry is on
        std::function<bool(bool on)> setOpensAtLogin; // writes or removes it; answers whether it is on now
        std::function<bool()> homeAccess;             // whether the whole home folder can be read
        std::function<void()> grantHomeAccess;        // the way to grant it (the sandbox command, copied)
        std::function<void()> sendReport;
        std::function<void(const QString& path)> reveal; // shows a file in the file manager
        NotificationCenter* notifications = nullptr;
        QString version;
    };

    SettingsView(Preferences& preferences, AppUpdater& updater, ImpactLog& impact, const QString& logFilePath, Sources sources,
                 QWidget* parent = nullptr);

    // Sends the support report: a new e-mail, or the report copied and the
    // user told so through the alert presenter. Also the main menu's action.
    static void sendSupportReport(SupportReporter& reporter);

    // The parts of the page, for tests and previews.
    QWidget* group(const QString& title) const;
    QStringList groupTitles() const; // the shown groups, in order
    ImpactStrip* impactStrip() const { return m_strip; }
    QComboBox* readoutPicker() const { return m_readout; }
    QCheckBox* openAtLoginBox() const { return m_openAtLogin; }
    QCheckBox* automaticChecksBox() const { return m_automaticChecks; }
    QWidget* checkNowButton() const { return m_checkNow; }
    TextLabel* versionLabel() const { return m_version; }
    NotificationOptions* notificationOptions() const { return m_notifications; }
    QCheckBox* pressureLogBox() const { return m_pressureLog; }
    QWidget* showLogButton() const { return m_showLog; }
    TextLabel* accessStatus() const { return m_accessStatus; }
    SymbolView* accessSymbol() const { return m_accessSymbol; }
    QWidget* grantAccessButton() const { return m_grantAccess; }
    QWidget* sendReportButton() const { return m_sendReport; }
    NetworkDisclosure* networkDisclosure() const { return m_network; }
    // The page's column of content (at most 672 wide).
    QWidget* column() const { return m_column; }

    static constexpr int maximumColumnWidth = 672;

private:
    // The page's groups, top to bottom, as the constructor adds them.
    void buildImpactGroup();
    void buildTrayIconGroup();
    void buildUpdatesGroup();
    void buildAlertsGroup();
    void buildPermissionsGroup();
    void buildHelpGroup();
    void buildNetworkGroup();
    void buildMemoryCleanerGroup();

    QWidget* addGroup(const QString& title, const QString& info, QWidget* body);
    void updateImpact();
    void updateUpdater();
    void updateAccess();

    Preferences& m_preferences;
    AppUpdater& m_updater;
    ImpactLog& m_impact;
    QString m_logFilePath;
    Sources m_sources;
    bool m_hasAccess = true;

    QWidget* m_column;
    QList<QPair<QString, QWidget*>> m_groups;
    QWidget* m_impactGroup = nullptr;
    ImpactStrip* m_strip = nullptr;
    QComboBox* m_readout = nullptr;
    QCheckBox* m_openAtLogin = nullptr;
    QCheckBox* m_automaticChecks = nullptr;
    QWidget* m_checkNow = nullptr;
    TextLabel* m_version = nullptr;
    NotificationOptions* m_notifications = nullptr;
    QCheckBox* m_pressureLog = nullptr;
    QWidget* m_showLog = nullptr;
    SymbolView* m_accessSymbol = nullptr;
    TextLabel* m_accessStatus = nullptr;
    QWidget* m_grantAccess = nullptr;
    QWidget* m_sendReport = nullptr;
    NetworkDisclosure* m_network = nullptr;
};

} // namespace sprylo
