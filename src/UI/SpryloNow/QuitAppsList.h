#pragma once

#include "SpryloNow/SpryloNowEngine.h"

#include <QHash>
#include <QSet>
#include <QWidget>

class QAbstractButton;

namespace sprylo {

class TextLabel;

// The applications a run quit, each with a button to reopen it, and the
// ticked ones it left open because they had become busy, with what they
// were doing. Pressing "Reopen" asks the owner (reopenRequested); the owner
// answers with markReopened() when the application opened, and the row
// then says so. A failed reopen leaves the button for another try.
class QuitAppsList : public QWidget {
    Q_OBJECT
public:
    QuitAppsList(const QList<SpryloNowEngine::ClosedApp>& closedApps, const QList<SpryloNowEngine::LeftOpen>& leftOpen,
                 QWidget* parent = nullptr);

    void markReopened(const QString& bundleURL);
    bool isReopened(const QString& bundleURL) const { return m_reopened.contains(bundleURL); }

    QAbstractButton* reopenButton(const QString& bundleURL) const { return m_buttons.value(bundleURL); }
    // The lines under the left-open applications.
    QStringList leftOpenLines() const;
    int dividerCount() const { return m_dividers; }

    // "Left open because it got busy: " and the activity, its first letter
    // lower-cased, with a full stop.
    static QString leftOpenLine(const AppActivity& activity);

Q_SIGNALS:
    void reopenRequested(const sprylo::SpryloNowEngine::ClosedApp& app);

private:
    QSet<QString> m_reopened;
    QHash<QString, QAbstractButton*> m_buttons;
    QHash<QString, TextLabel*> m_reopenedLabels;
    QList<TextLabel*> m_leftOpenLines;
    int m_dividers = 0;
};

} // namespace sprylo
