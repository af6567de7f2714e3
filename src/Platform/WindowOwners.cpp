/*
 * Answers owners() from the first source that applies: a fixed list, the last reading while it is
 * younger than freshForMs, or a new pass over the X client windows. The connection is opened on
 * the first such pass. Without one the reading is empty, yet it is timed like any other. One mutex
 * covers the fixed list, the connection and the cached reading.
 */
#include "Platform/WindowOwners.h"

#include "Platform/X11Windows.h"

#include <QMutexLocker>

namespace sprylo {

WindowOwners::WindowOwners(QByteArray display)
    : m_display(std::move(display))
{
}

WindowOwners::~WindowOwners() = default;

std::shared_ptr<WindowOwners> WindowOwners::shared()
{
    static const std::shared_ptr<WindowOwners> owners = std::make_shared<WindowOwners>();
    return owners;
}

std::shared_ptr<WindowOwners> WindowOwners::fixed(QList<Owner> owners)
{
    auto given = std::make_shared<WindowOwners>();
    given->m_fixed = std::move(owners);
    return given;
}

void WindowOwners::setFixed(QList<Owner> owners)
{
    QMutexLocker lock(&m_mutex);
    m_fixed = std::move(owners);
}

QList<WindowOwners::Owner> WindowOwners::owners() const
{
    QMutexLocker lock(&m_mutex);
    if (m_fixed)
        return *m_fixed;
    if (m_readAt.isValid() && m_readAt.elapsed() < freshForMs)
        return m_owners;
    if (!m_tried) {
        m_tried = true;
        m_x11 = X11Windows::open(m_display);
    }
    m_owners.clear();
    if (m_x11 && !m_x11->isConnected())
        m_x11.reset(); // the X server went away
    if (m_x11) {
        // A window without a known pid is left out, and a process with two windows appears twice.
        for (const uint32_t window : m_x11->clientWindows()) {
            const auto pid = m_x11->processId(window);
            if (!pid)
                continue;
            const auto cls = m_x11->windowClass(window);
            m_owners << Owner {*pid, cls ? cls->first : QString(), cls ? cls->second : QString()};
        }
    }
    m_readAt.start();
    return m_owners;
}

} // namespace sprylo
