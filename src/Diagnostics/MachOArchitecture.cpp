#include "Diagnostics/MachOArchitecture.h"

#include "Platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>

namespace sprylo::MachOArchitecture {

namespace {

constexpr uint32_t magic64 = 0xFEEDFACF;
constexpr uint32_t fatMagic = 0xCAFEBABE;
constexpr uint32_t fatMagic64 = 0xCAFEBABF;
constexpr uint32_t cpuArm64 = 0x0100000C;
constexpr uint32_t cpuX86_64 = 0x01000007;

// Four bytes at an offset as a word; 0 when they are not all there.
class ByteReader {
public:
    explicit ByteReader(const QByteArray& bytes) : m_bytes(bytes) {}
    qsizetype size() const { return m_bytes.size(); }

    uint32_t bigEndianUInt32(qsizetype at) const
    {
        if (at < 0 || m_bytes.size() - at < 4)
            return 0;
        return (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
    }
    uint32_t littleEndianUInt32(qsizetype at) const
    {
        if (at < 0 || m_bytes.size() - at < 4)
            return 0;
        return (byte(at + 3) << 24) | (byte(at + 2) << 16) | (byte(at + 1) << 8) | byte(at);
    }

private:
    uint32_t byte(qsizetype at) const { return static_cast<uint8_t>(m_bytes.at(at)); }
    const QByteArray& m_bytes;
};

void add(QSet<Slice>& found, uint32_t cpuType)
{
    if (cpuType == cpuArm64)
        found.insert(Slice::arm64);
    else if (cpuType == cpuX86_64)
        found.insert(Slice::x86_64);
}

QSet<Slice> fatSlices(const ByteReader& reader, bool is64Bit)
{
    QSet<Slice> found;
    const uint32_t count = reader.bigEndianUInt32(4);
    const qsizetype stride = is64Bit ? 32 : 20;
    for (uint32_t i = 0; i < std::min<uint32_t>(count, maxFatEntries); ++i) {
        const qsizetype start = 8 + qsizetype(i) * stride;
        if (reader.size() < start + 4)
            break;
        add(found, reader.bigEndianUInt32(start));
    }
    return found;
}

} // namespace

QString stringValue(Slice slice)
{
    return slice == Slice::arm64 ? QStringLiteral("arm64") : QStringLiteral("x86_64");
}

QSet<Slice> slices(const QByteArray& head)
{
    if (head.size() < 8)
        return {};
    const ByteReader reader(head);
    const uint32_t big = reader.bigEndianUInt32(0);
    if (big == fatMagic || big == fatMagic64)
        return fatSlices(reader, big == fatMagic64);
    QSet<Slice> found;
    if (big == magic64)
        add(found, reader.bigEndianUInt32(4));
    else if (reader.littleEndianUInt32(0) == magic64)
        add(found, reader.littleEndianUInt32(4));
    return found;
}

QSet<Slice> slices(const QString& executablePath)
{
    const RegularFile::Contents head = RegularFile::head(executablePath, headBytes);
    if (!head.ok())
        return {};
    return slices(head.bytes);
}

} // namespace sprylo::MachOArchitecture
