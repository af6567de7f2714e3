#pragma once

#include <QWidget>

#include <utility>

namespace sprylo {

// Work a widget leaves for later while it is out of sight, once it has been
// on screen: a page hidden behind another is not laid out or given new
// figures at every change it follows, and catches up as it shows again.
// A widget never shown yet does its work at once, so it is whole when it
// first shows and when it is looked at unshown.
//
// Main thread only.
class OutOfSight {
public:
    // Whether the work waits: the widget was shown before and is hidden now.
    // The work is then due when it shows.
    bool holds(const QWidget& widget)
    {
        if (!m_shown || widget.isVisible())
            return false;
        m_due = true;
        return true;
    }
    // From the widget's show event: whether work was held for it.
    bool shown()
    {
        m_shown = true;
        return std::exchange(m_due, false);
    }

private:
    bool m_shown = false;
    bool m_due = false;
};

} // namespace sprylo
