#pragma once

#include "Core/Settings.h"
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

namespace sprylo {

// The main window: created by the first show(), kept (hidden) after it
// closes. Its content exists only while it is open: closing drops the view
// tree, showing again builds a fresh one from the engines' current state.
class MainWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr QSize contentSize {1080, 720};
    static constexpr QSize minimumContentSize {880, 560};

    MainWindowController(std::function<QWidget*()> makeContent, Settings& settings, QObject* parent = nullptr);
    ~MainWindowController() override;

    // A menu bar for each new window (the main menu).
    void setMakeMenuBar(std::function<QMenuBar*()> make) { m_makeMenuBar = std::move(make); }

    // Creates the window if needed, installs content if it was dropped,
    // brings it to the front and activates it.
    void show();
    QMainWindow* window() const { return m_window; }
    bool isVisible() const { return m_window && m_window->isVisible(); }

    // A stored frame fits when it is at most 1 pixel taller and wider than
    // the screen's available area; with no screen it fits.
    static bool fitsOnScreen(const QRect& frame, const std::optional<QRect>& available);
    static QString frameString(const QRect& frame);
    static std::optional<QRect> frameFromString(const QString& text);

Q_SIGNALS:
    // True after the window is shown, false when it closes.
    void visibilityChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeWindow();
    void installContent();
    void windowWillClose();
    void saveFrame();
    void restoreFrame();

    std::function<QWidget*()> m_makeContent;
    std::function<QMenuBar*()> m_makeMenuBar;
    Settings& m_settings;
    QPointer<QMainWindow> m_window;
};

} // namespace sprylo
