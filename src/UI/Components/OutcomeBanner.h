#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace sprylo {

class TextLabel;

// The banner that reports the outcome of an action, with a dismiss button.
class OutcomeBanner : public QWidget {
    Q_OBJECT
public:
    OutcomeBanner(const QString& message, bool isSuccess, std::function<void()> onDismiss,
                  QWidget* parent = nullptr);

    bool isSuccess() const { return m_success; }
    TextLabel* messageLabel() const { return m_message; }
    QAbstractButton* dismissButton() const { return m_dismiss; }
    QWidget* badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_success;
    TextLabel* m_message;
    QAbstractButton* m_dismiss;
    QWidget* m_badge;
};

} // namespace sprylo
