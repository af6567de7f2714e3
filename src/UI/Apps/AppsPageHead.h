#pragma once

#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace sprylo {

class AppsEngine;
class ActivitySpinner;
class OutcomeBanner;

// The head of the pages over the applications engine: the section header
// with its Rescan button (a spinner while the engine scans) and, while the
// engine holds one, the outcome banner of its last uninstall or removal,
// which the user may dismiss.
class AppsPageHead : public QWidget {
    Q_OBJECT
public:
    AppsPageHead(const QString& title, const QString& info, AppsEngine& engine, QWidget* parent = nullptr);
    QAbstractButton* rescanButton() const { return m_rescan; }
    void refresh();

private:
    AppsEngine& m_engine;
    QAbstractButton* m_rescan;
    ActivitySpinner* m_spinner;
    OutcomeBanner* m_banner = nullptr;
    QVBoxLayout* m_column;
};

} // namespace sprylo
