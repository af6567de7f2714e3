#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace sprylo {

class X11Windows;

// The processes that own top-level X11 windows (_NET_CLIENT_LIST with each
// window's process and WM_CLASS), for telling applications by their
// windows where the session starts them without application scopes or launch
// variables (startx, i3, Openbox). A connection of its own; safe from any
// thread; the list is read afresh at most once a second.
class WindowOwners {
public:
    struct Owner {
        int32_t pid = 0;
        QString instance;    // WM_CLASS's first name ("gimp-2.10", "display")
        QString windowClass; // and its second ("Gimp-2.10", "Display")
        bool operator==(const Owner&) const = default;
    };

    static constexpr int freshForMs = 1000;

    // Connects to `display` (absent: $DISPLAY) on first use; no X server: no owners.
    explicit WindowOwners(QByteArray display = {});
    ~WindowOwners();

    // The one list of this session's display, shared by every reader.
    static std::shared_ptr<WindowOwners> shared();
    // Owners given as they are, without a display (tests).
    static std::shared_ptr<WindowOwners> fixed(QList<Owner> owners);
    // Another list for owners given as they are (tests: a window opens).
    void setFixed(QList<Owner> owners);

    QList<Owner> owners() const;

private:
    QByteArray m_display;
    std::optional<QList<Owner>> m_fixed;
    mutable QMutex m_mutex;
    mutable std::unique_ptr<X11Windows> m_x11;
    mutable bool m_tried = false;
    mutable QList<Owner> m_owners;
    mutable QElapsedTimer m_readAt;
};

} // namespace sprylo
