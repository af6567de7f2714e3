#pragma once

#include "Platform/SystemRoots.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// The binary translators registered with the kernel (binfmt_misc): FEX-Emu,
// Box64 or qemu-user, which the kernel starts in place of a program built for
// another processor. Read from <proc>/sys/fs/binfmt_misc, one file per
// registration. Stateless; any thread.
struct BinaryTranslator {
    QString registration; // the file's name ("qemu-x86_64", "FEX-x86_64")
    QString interpreter;  // the program the kernel starts instead
    bool enabled = false;
    // The processor whose ELF programs it runs (e_machine), when its magic
    // matches ELF headers and fixes the machine; absent for registrations by
    // extension (Wine's ".exe") or by other magic.
    std::optional<uint16_t> machine;

    // "FEX-Emu", "Box64", "QEMU", or the interpreter's own name.
    QString displayName() const;
};

namespace BinaryTranslators {

// Every registration, by name; empty when binfmt_misc is not mounted or is
// turned off as a whole (its "status" file says "disabled").
QList<BinaryTranslator> read(const SystemRoots& roots = SystemRoots::real());

// One registration file's text, or absent when it is not one.
std::optional<BinaryTranslator> parse(const QString& registration, const QByteArray& text);

} // namespace BinaryTranslators
} // namespace sprylo
