#pragma once

#include <QWidget>

class QAbstractButton;

namespace sprylo {

class TextLabel;

// The strip a page shows while Sprylo cannot read the home folder (a sandbox
// that was not given it): what access gains, the page's detail sentence, the
// explanation behind an info button, the command that grants it, copied, and
// "I’ve turned it on", which tells the page to test again.
class FullDiskAccessBanner : public QWidget {
    Q_OBJECT
public:
    explicit FullDiskAccessBanner(const QString& detail, QWidget* parent = nullptr);

    QAbstractButton* copyCommandButton() const { return m_copyCommand; }
    QAbstractButton* recheckButton() const { return m_recheck; }

Q_SIGNALS:
    void recheckRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QAbstractButton* m_copyCommand;
    QAbstractButton* m_recheck;
};

} // namespace sprylo
