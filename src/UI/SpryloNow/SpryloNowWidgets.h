#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace sprylo {

// An application's icon as its desktop entry names it (an icon-theme name
// or an image path), in a square of `side` points; nothing is drawn when
// there is none. Hidden from accessibility.
class EntryIcon : public QWidget {
public:
    EntryIcon(const std::optional<QString>& icon, double side, QWidget* parent = nullptr);
    bool hasIcon() const { return !m_icon.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QIcon m_icon;
};

// The spinning progress indicator: an arc that turns once a second.
class Spinner : public QWidget {
public:
    explicit Spinner(double side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace sprylo
