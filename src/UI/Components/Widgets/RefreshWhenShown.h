#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace sprylo {

// Runs a page's refresh when asked while the page is on screen, and while it
// is out of sight (another page is shown, or the window was closed to the
// tray) once when it shows again: a page nobody sees does no work each
// second for figures it would only draw later. A page that is a window of
// its own (a view built alone, as tests build it) is refreshed at once.
//
// Main thread only; it lives as long as its page.
class RefreshWhenShown final : public QObject {
    Q_OBJECT
public:
    RefreshWhenShown(QWidget* page, std::function<void()> refresh);

public Q_SLOTS:
    void request();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_page;
    std::function<void()> m_refresh;
    bool m_stale = false; // asked while out of sight
};

} // namespace sprylo
