#pragma once

#include <QWidget>

class QAbstractButton;

namespace sprylo {

// Stands in for a page whose view is not built yet: its name, centred, and,
// for a full-window page, a back button to the section it was opened over.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(QString title, QString subtitle, QWidget* parent = nullptr);
    // A full-window page: "‹ <returnTitle>" asks to go back.
    void setBack(const QString& returnTitle);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QAbstractButton* backButton() const { return m_back; }

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_subtitle;
    QAbstractButton* m_back = nullptr;
};

} // namespace sprylo
