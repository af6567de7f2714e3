#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>

namespace sprylo::test {

// Tab, as a person does, until `reached` holds for the focused control;
// false when 80 presses never reach it.
inline bool tabUntil(const std::function<bool(QWidget*)>& reached)
{
    for (int press = 0; press < 80; ++press) {
        if (QApplication::focusWidget() && reached(QApplication::focusWidget()))
            return true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return false;
}

} // namespace sprylo::test
