/*
 * Tests whether a Qt program started with a given environment would find a display to open.
 * isReachable() goes through the platforms that environment selects and stops at the first usable
 * one, probing X11 and Wayland by really connecting and closing again. Settings are read from the
 * environment passed in, not from that of this process.
 */
#include "Platform/DisplayConnection.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>

#include <xcb/xcb.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sprylo::DisplayConnection {

namespace {

bool hasWaylandPlugin()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
}

} // namespace

bool x11Answers(const QByteArray& display)
{
    // Given an empty name, xcb_connect() would fall back to this process's own DISPLAY and test
    // the wrong display.
    if (display.isEmpty())
        return false;
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool answers = connection && xcb_connection_has_error(connection) == 0;
    // xcb_connect() returns an object even when it fails, so it has to be released in both cases.
    xcb_disconnect(connection);
    return answers;
}

bool waylandAnswers(const QString& display, const QString& runtimeDir)
{
    if (display.isEmpty())
        return false;
    // "wayland-0" in "/run/user/1000" becomes "/run/user/1000/wayland-0"; an absolute name is used
    // as it stands.
    const QString path = display.startsWith(QLatin1Char('/')) ? display : runtimeDir + QLatin1Char('/') + display;
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A path that fills the whole array is refused too, since the zeroed address must keep one
    // byte to end the string.
    if (size_t(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket file left behind with nobody listening refuses the connection, so the file's
    // existence alone is not enough. No Wayland messages are exchanged.
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

bool isReachable(const QProcessEnvironment& environment)
{
    // Qt tries the platforms named in turn (each may carry options after a colon).
    QStringList platforms;
    for (const QString& entry : environment.value(QStringLiteral("QT_QPA_PLATFORM")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        platforms << entry.section(QLatin1Char(':'), 0, 0);
    // With nothing selected, either of the two desktop platforms will do.
    if (platforms.isEmpty())
        platforms = {QStringLiteral("wayland"), QStringLiteral("xcb")};
    for (const QString& platform : platforms) {
        if (platform == QLatin1String("xcb")) {
            if (x11Answers(environment.value(QStringLiteral("DISPLAY")).toLocal8Bit()))
                return true;
        } else if (platform.startsWith(QLatin1String("wayland"))) {
            // The prefix also covers names such as "wayland-egl". A running compositor is of no
            // use without Qt's plugin, so both are required.
            if (hasWaylandPlugin()
                && waylandAnswers(environment.value(QStringLiteral("WAYLAND_DISPLAY")),
                                  environment.value(QStringLiteral("XDG_RUNTIME_DIR"))))
                return true;
        } else {
            return true; // a platform that needs no desktop display
        }
    }
    return false;
}

} // namespace sprylo::DisplayConnection
