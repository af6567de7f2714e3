#pragma once

#include "Apps/AppUpdate.h"

#include <QUrl>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace sprylo {

class AppsEngine;
class ActivitySpinner;
class Preferences;
class TextLabel;

// The Apps page's card that finds newer versions of the installed
// applications and lists them. It asks nothing itself: it starts the
// engine's check and shows what the engine published. Each row leads to where
// the update is installed: the application itself (for an application with
// its own feed) or the desktop's software centre (Flatpak and Debian
// packages, snaps). An update that waits on a hold says so.
class AppUpdatesCard : public QWidget {
    Q_OBJECT
public:
    AppUpdatesCard(AppsEngine& engine, Preferences& preferences, QWidget* parent = nullptr);

    static QString infoText();
    // The line under the title for the engine's state.
    QString summary() const;
    QAbstractButton* checkButton() const { return m_button; }
    bool isShowingProgress() const;
    // The rows' buttons, in list order.
    QList<QAbstractButton*> rowButtons() const { return m_rowButtons; }

    // "1.0 → 2.0", with "· Held" or "· Postponed" when it waits.
    static QString versionText(const AppUpdate& update);
    static QString waitExplanation(const AppUpdate& update);

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void rebuildList();

    AppsEngine& m_engine;
    Preferences& m_preferences;
    TextLabel* m_summary;
    QAbstractButton* m_button;
    ActivitySpinner* m_spinner;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<QAbstractButton*> m_rowButtons;
    std::optional<QList<AppUpdate>> m_shownUpdates;
};

} // namespace sprylo
