#pragma once

#include <QByteArray>

#include <cstdint>

namespace sprylo::test {

// The first 64 bytes of an ELF file: a program (ET_DYN, as position-independent
// programs are) for one processor, in the given class and byte order.
inline QByteArray elfHeader(uint16_t machine, bool is64Bit = true, bool littleEndian = true, uint16_t type = 3)
{
    QByteArray head(64, '\0');
    head[0] = 0x7f;
    head[1] = 'E';
    head[2] = 'L';
    head[3] = 'F';
    head[4] = is64Bit ? 2 : 1;
    head[5] = littleEndian ? 1 : 2;
    head[6] = 1;
    const auto put = [&](int at, uint16_t value) {
        head[littleEndian ? at : at + 1] = char(value & 0xff);
        head[littleEndian ? at + 1 : at] = char(value >> 8);
    };
    put(16, type);
    put(18, machine);
    return head;
}

} // namespace sprylo::test
