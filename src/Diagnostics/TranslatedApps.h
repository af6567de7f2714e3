#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

// The running applications as a machine that translates Intel code (Apple
// silicon with Rosetta) sees them, and quitting and reopening one natively.
// Linux translates no application: the program's own answers that the
// machine does not translate, and lists nothing. Tests give their own.
class TranslatedApps {
public:
    static constexpr uint32_t cpuTypeX86_64 = 0x01000007;
    static constexpr uint32_t cpuTypeArm64 = 0x0100000C;

    struct App {
        std::optional<QString> name;
        int32_t pid = 0;
        uint32_t executableArchitecture = 0; // the processor type it runs as
        std::optional<QString> executablePath;
        std::optional<QString> bundlePath;
    };

    virtual ~TranslatedApps() = default;

    // The machine runs translated code at all.
    virtual bool isAppleSilicon() const = 0;
    // In the desktop's order. Blocking; any thread.
    virtual QList<App> runningApps() const = 0;

    // Main thread, for the relaunch.
    virtual std::optional<App> running(int32_t pid) const = 0;
    // A polite quit, which lets the application ask about unsaved work;
    // false when the request was refused.
    virtual bool terminate(int32_t pid) = 0;
    virtual bool isTerminated(int32_t pid) const = 0;
    // Opens the application as arm64 code and reports whether it opened.
    virtual void openNatively(const QString& bundlePath, std::function<void(bool opened)> done) = 0;

    // This machine's.
    static std::shared_ptr<TranslatedApps> system();
};

} // namespace sprylo
