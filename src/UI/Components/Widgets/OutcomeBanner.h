#pragma once

#include <QWidget>

class QAbstractButton;
class QTimer;

namespace sprylo {

class TextLabel;

// The banner that reports the outcome of an action, with a dismiss button.
// A success leaves by itself once it has been on screen for a few seconds
// (as if dismissed); a problem stays until it is dismissed or the next
// action takes its place. Either way it says `dismissed`; the owner clears
// the outcome and lets the banner go with `discard`, which is safe from
// inside that signal.
class OutcomeBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int successShownMs = 6000;

    OutcomeBanner(const QString& message, bool isSuccess, QWidget* parent = nullptr);

    bool isSuccess() const { return m_success; }
    TextLabel* messageLabel() const { return m_message; }
    QAbstractButton* dismissButton() const { return m_dismiss; }
    QWidget* badge() const { return m_badge; }
    // Counts the time a success is on screen; null for a problem.
    QTimer* leaveTimer() const { return m_leave; }

    // Hides it, takes it out of its parent's layout and deletes it once
    // control is back in the event loop: it may be running its own signal.
    void discard();

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_success;
    TextLabel* m_message;
    QAbstractButton* m_dismiss;
    QWidget* m_badge;
    QTimer* m_leave = nullptr;
};

} // namespace sprylo
