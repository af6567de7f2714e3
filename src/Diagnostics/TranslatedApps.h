#pragma once

#include "Platform/RunningApps.h"
#include "Platform/SystemRoots.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

// The running applications as a machine that translates programs built for
// another processor sees them, and quitting one and opening it again from its
// desktop entry. On Linux a translator (FEX-Emu, Box64, qemu-user) is
// registered with the kernel's binfmt_misc; a translated application's
// process is that translator running the foreign program, or a program whose
// ELF header names a foreign processor.
class TranslatedApps {
public:
    struct App {
        std::optional<QString> name;
        int32_t pid = 0;
        uint16_t machine = 0;                  // the processor the program is built for (ELF e_machine); 0: unknown
        std::optional<QString> translator;     // "FEX-Emu", "Box64", "QEMU"
        std::optional<QString> executablePath; // the program that runs
        std::optional<QString> appFolder;      // where the application's own files lie
        bool flatpak = false;                  // appFolder is a Flatpak's <installation>/app/<id>
        std::optional<QString> appImage;       // started from this AppImage file (in appFolder)
        std::optional<QString> entryPath;      // its desktop entry, which opens it again
    };

    virtual ~TranslatedApps() = default;

    // A translator for another processor's programs is registered and on.
    virtual bool translates() const = 0;
    // The machine's own processor (ELF e_machine).
    virtual uint16_t nativeMachine() const = 0;
    // In the desktop's order. Blocking; any thread.
    virtual QList<App> runningApps() const = 0;

    // Main thread, for the relaunch.
    virtual std::optional<App> running(int32_t pid) const = 0;
    // A polite quit, which lets the application ask about unsaved work;
    // false when it could not be asked.
    virtual bool terminate(int32_t pid) = 0;
    virtual bool isTerminated(int32_t pid) const = 0;
    // Opens the application from its desktop entry and reports whether it started.
    virtual void openNatively(const QString& entryPath, std::function<void(bool opened)> done) = 0;

    struct Options {
        std::optional<RunningApps::Reader> reader; // absent: RunningApps::Reader::system()
        SystemRoots roots = SystemRoots::real();   // binfmt_misc below <proc>/sys/fs
        QStringList flatpakInstallations;          // empty: the user's, then the system's
        QString home;                              // empty: the user's home
        std::optional<uint16_t> nativeMachine;     // absent: this program's own
        RunningApps* runningApps = nullptr;        // asked to quit an application; absent: none is asked
    };
    // What this machine's /proc, binfmt_misc and desktop entries say.
    static std::shared_ptr<TranslatedApps> reading(Options options);
    // This machine's, quitting through `runningApps` (absent: nothing is quit).
    static std::shared_ptr<TranslatedApps> system(RunningApps* runningApps = nullptr);
    // A machine that translates nothing (engines that make no scan of it).
    static std::shared_ptr<TranslatedApps> none();
};

} // namespace sprylo
