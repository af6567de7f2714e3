/*
 * Decodes the start of an ELF file into its class, byte order, type and machine number, and turns
 * machine numbers into names. read() fetches the bytes and hands them to parse(), which settles
 * class and byte order first because they decide how long the header must be and how the later
 * fields are read.
 */
#include "Platform/ElfHeader.h"

#include "Platform/RegularFile.h"

namespace sprylo {

namespace {

// Combines two bytes in the file's own byte order, whatever the host's: 3E 00 little-endian and 00
// 3E big-endian both give 62. The caller must have checked that at + 1 lies inside the array.
// Going through uint8_t keeps a byte above 7F, such as B7, from turning negative.
uint16_t halfWord(const QByteArray& bytes, qsizetype at, bool littleEndian)
{
    const auto lo = static_cast<uint8_t>(bytes.at(littleEndian ? at : at + 1));
    const auto hi = static_cast<uint8_t>(bytes.at(littleEndian ? at + 1 : at));
    return uint16_t((hi << 8) | lo);
}

} // namespace

// The magic is written as two literals because E is a hex digit and would otherwise be taken into
// the \x7f escape.
std::optional<ElfHeader> ElfHeader::parse(const QByteArray& head)
{
    // e_ident (16 bytes), e_type, e_machine: the fields read end at byte 20,
    // but a header shorter than its class's whole size is a damaged file.
    if (head.size() < 20
        || !head.startsWith("\x7f"
                            "ELF"))
        return std::nullopt;
    ElfHeader header;
    switch (head.at(4)) { // EI_CLASS
    case 1: header.is64Bit = false; break;
    case 2: header.is64Bit = true; break;
    default: return std::nullopt;
    }
    switch (head.at(5)) { // EI_DATA
    case 1: header.littleEndian = true; break;
    case 2: header.littleEndian = false; break;
    default: return std::nullopt;
    }
    if (head.at(6) != 1) // EI_VERSION
        return std::nullopt;
    // 52 bytes are enough for a 32-bit header, but a 64-bit one needs all 64.
    if (head.size() < (header.is64Bit ? 64 : 52))
        return std::nullopt;
    header.type = halfWord(head, 16, header.littleEndian);
    header.machine = halfWord(head, 18, header.littleEndian);
    // Refusing 0 keeps it apart from hostMachine()'s answer for an unknown processor, so the two
    // never compare equal.
    if (header.machine == 0)
        return std::nullopt;
    return header;
}

std::optional<ElfHeader> ElfHeader::read(const QString& path)
{
    const RegularFile::Contents head = RegularFile::head(path, headerBytes);
    if (!head.ok())
        return std::nullopt;
    return parse(head.bytes);
}

// Settled by the build target, not the running processor: a 32-bit x86 build answers machineX86 on
// a 64-bit machine too.
uint16_t ElfHeader::hostMachine()
{
#if defined(__x86_64__)
    return machineX86_64;
#elif defined(__aarch64__)
    return machineAarch64;
#elif defined(__i386__)
    return machineX86;
#elif defined(__arm__)
    return machineArm;
#elif defined(__riscv)
    return machineRiscV;
#elif defined(__powerpc64__)
    return machinePpc64;
#elif defined(__s390x__)
    return machineS390;
#elif defined(__loongarch__)
    return machineLoongArch;
#else
    return 0;
#endif
}

QString ElfHeader::machineName(uint16_t machine)
{
    switch (machine) {
    case machineX86: return QStringLiteral("x86");
    case machineArm: return QStringLiteral("ARM");
    case machineX86_64: return QStringLiteral("x86-64");
    case machinePpc64: return QStringLiteral("POWER");
    case machineS390: return QStringLiteral("IBM Z");
    case machineAarch64: return QStringLiteral("ARM64");
    case machineRiscV: return QStringLiteral("RISC-V");
    case machineLoongArch: return QStringLiteral("LoongArch");
    default: return QStringLiteral("machine %1").arg(machine);
    }
}

QString ElfHeader::flatpakArch(uint16_t machine)
{
    switch (machine) {
    case machineX86: return QStringLiteral("i386");
    case machineArm: return QStringLiteral("arm");
    case machineX86_64: return QStringLiteral("x86_64");
    case machineAarch64: return QStringLiteral("aarch64");
    default: return {};
    }
}

} // namespace sprylo
