#pragma once

#include <QAbstractButton>

#include <functional>

namespace sprylo {

// The back button of full-window pages: "‹ Title"; Escape presses it too.
class PageBackButton : public QAbstractButton {
    Q_OBJECT
public:
    PageBackButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace sprylo
