#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// The identifying part of an ELF file's header: its class (32 or 64 bits),
// byte order, type and the processor it is built for. Read from the first 64
// bytes; anything that is not a whole ELF header reads as absent. Stateless;
// any thread.
struct ElfHeader {
    // e_machine values of the processors Linux desktops run on.
    static constexpr uint16_t machineX86 = 3;       // EM_386
    static constexpr uint16_t machineArm = 40;      // EM_ARM
    static constexpr uint16_t machineX86_64 = 62;   // EM_X86_64
    static constexpr uint16_t machinePpc64 = 21;    // EM_PPC64
    static constexpr uint16_t machineS390 = 22;     // EM_S390
    static constexpr uint16_t machineAarch64 = 183; // EM_AARCH64
    static constexpr uint16_t machineRiscV = 243;   // EM_RISCV
    static constexpr uint16_t machineLoongArch = 258;

    static constexpr uint16_t typeExecutable = 2; // ET_EXEC
    static constexpr uint16_t typeShared = 3;     // ET_DYN: also position-independent programs

    static constexpr qsizetype headerBytes = 64;

    bool is64Bit = false;
    bool littleEndian = true;
    uint16_t type = 0;
    uint16_t machine = 0;

    // A program or a shared object a loader could start.
    bool isRunnable() const { return type == typeExecutable || type == typeShared; }

    static std::optional<ElfHeader> parse(const QByteArray& head);
    // Never fails: a missing, unreadable or non-ELF file is absent. Reads at
    // most the header, never the whole file.
    static std::optional<ElfHeader> read(const QString& path);

    // The processor this program itself was built for.
    static uint16_t hostMachine();
    // "x86-64", "ARM64", …; the number for a processor without a name here.
    static QString machineName(uint16_t machine);
    // The machine as Flatpak names its architecture folders ("x86_64",
    // "aarch64", …); empty for one Flatpak does not build for.
    static QString flatpakArch(uint16_t machine);
};

} // namespace sprylo
