#pragma once

#include <QWidget>

class QAbstractButton;

namespace sprylo {

class TextLabel;

// The strip a page shows while Full Disk Access is missing: what it gains,
// the page's detail sentence, the explanation behind an info button, a way to
// the settings and "I’ve turned it on", which tells the page to test again.
class FullDiskAccessBanner : public QWidget {
    Q_OBJECT
public:
    explicit FullDiskAccessBanner(const QString& detail, QWidget* parent = nullptr);

    QAbstractButton* openSettingsButton() const { return m_openSettings; }
    QAbstractButton* recheckButton() const { return m_recheck; }

Q_SIGNALS:
    void recheckRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QAbstractButton* m_openSettings;
    QAbstractButton* m_recheck;
};

} // namespace sprylo
