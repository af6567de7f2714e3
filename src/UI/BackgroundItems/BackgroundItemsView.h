#pragma once

#include "Platform/AutostartEntries.h"

#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace sprylo {

class ActivitySpinner;
class BackgroundItemsList;
class DiagnosticsEngine;
class LoginItemsCard;
class OutcomeBanner;
class TextLabel;

// The Apps section's "Starts with your computer" tab: the login items card,
// the outcome of the last change, a legend of the status colours and the
// background items of the diagnostics engine (or a progress or empty
// state). All work is the engine's; the page starts it and redraws from
// what the engine publishes. Main thread.
class BackgroundItemsView : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundItemsView(DiagnosticsEngine& diagnostics, QWidget* parent = nullptr);

    QAbstractButton* rescanButton() const { return m_rescan; }
    LoginItemsCard* loginItemsCard() const { return m_loginItems; }
    OutcomeBanner* outcomeBanner() const { return m_banner; }
    QWidget* legend() const { return m_legend; }
    TextLabel* runningLegend() const { return m_runningLegend; }
    BackgroundItemsList* list() const { return m_list; }
    QWidget* progress() const { return m_progress; }
    QWidget* emptyState() const { return m_empty; }

    static int runningCount(const DiagnosticsEngine& diagnostics);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshBanner();

    DiagnosticsEngine& m_diagnostics;
    QVBoxLayout* m_column;
    QAbstractButton* m_rescan;
    LoginItemsCard* m_loginItems;
    OutcomeBanner* m_banner = nullptr;
    QWidget* m_legend;
    TextLabel* m_runningLegend;
    QWidget* m_content = nullptr;
    BackgroundItemsList* m_list = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_empty = nullptr;
};

} // namespace sprylo
