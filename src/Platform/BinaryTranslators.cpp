/*
 * Turns the kernel's binfmt_misc registrations into a list of translators. read() checks the
 * global switch first, then passes the text of each registration to parse(), which collects its
 * fields and has elfMachine() work out the processor from the magic. Registrations that are turned
 * off are listed too, with enabled false, so callers have to check that field.
 */
#include "Platform/BinaryTranslators.h"

#include "Platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>

namespace sprylo {

namespace {

QString folder(const SystemRoots& roots)
{
    return roots.proc + QStringLiteral("/sys/fs/binfmt_misc");
}

// The machine an ELF magic fixes: bytes 18 and 19 (e_machine), in the byte
// order of byte 5, matched exactly by the mask (registrations loosen the
// byte-order and ABI bytes, never the machine of one they translate).
std::optional<uint16_t> elfMachine(const QByteArray& magic, const QByteArray& mask)
{
    // Byte 19 is the last one read, hence at least 20 bytes. The literal is split because the E
    // would otherwise be taken as a further digit of the hex escape.
    if (magic.size() < 20
        || !magic.startsWith("\x7f"
                             "ELF"))
        return std::nullopt;
    // A mask too short to reach a byte, or no mask at all, counts as an exact match for it.
    const auto masked = [&](int at) { return at >= mask.size() || static_cast<uint8_t>(mask.at(at)) == 0xff; };
    if (!masked(18) || !masked(19))
        return std::nullopt;
    const bool little = magic.at(5) == 1;
    const auto byte = [&](int at) { return static_cast<uint8_t>(magic.at(at)); };
    // Bytes 3e 00 in little-endian order give 0x003e, or 62, the ELF number for x86-64; in
    // big-endian order 00 3e gives the same.
    const uint16_t machine = little ? uint16_t(byte(18) | (byte(19) << 8)) : uint16_t((byte(18) << 8) | byte(19));
    if (machine == 0)
        return std::nullopt;
    return machine;
}

} // namespace

QString BinaryTranslator::displayName() const
{
    const QString program = QFileInfo(interpreter).fileName();
    if (program.contains(QLatin1String("FEX"), Qt::CaseInsensitive))
        return QStringLiteral("FEX-Emu");
    if (program.startsWith(QLatin1String("box64"), Qt::CaseInsensitive))
        return QStringLiteral("Box64");
    if (program.startsWith(QLatin1String("box86"), Qt::CaseInsensitive))
        return QStringLiteral("Box86");
    // The folder counts for QEMU too, so "/usr/libexec/qemu-binfmt/x86_64-binfmt-P" is recognised
    // although its file name does not say so.
    if (program.contains(QLatin1String("qemu"), Qt::CaseInsensitive) || interpreter.contains(QLatin1String("/qemu")))
        return QStringLiteral("QEMU");
    return program.isEmpty() ? registration : program;
}

std::optional<BinaryTranslator> BinaryTranslators::parse(const QString& registration, const QByteArray& text)
{
    BinaryTranslator translator;
    translator.registration = registration;
    qint64 offset = 0;
    QByteArray magic;
    QByteArray mask;
    bool sawState = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "enabled" || line == "disabled") {
            translator.enabled = line == "enabled";
            sawState = true;
        } else if (line.startsWith("interpreter ")) {
            translator.interpreter = QString::fromUtf8(line.mid(12).trimmed());
        } else if (line.startsWith("offset ")) {
            offset = line.mid(7).trimmed().toLongLong();
        } else if (line.startsWith("magic ")) {
            magic = QByteArray::fromHex(line.mid(6).trimmed());
        } else if (line.startsWith("mask ")) {
            mask = QByteArray::fromHex(line.mid(5).trimmed());
        }
    }
    // Both a state line and an interpreter are required, which rejects text that is not a
    // registration.
    if (!sawState || translator.interpreter.isEmpty())
        return std::nullopt;
    // With another offset the magic does not begin at the file's first byte, so its bytes 18 and
    // 19 would not be e_machine.
    if (offset == 0)
        translator.machine = elfMachine(magic, mask);
    return translator;
}

QList<BinaryTranslator> BinaryTranslators::read(const SystemRoots& roots)
{
    const QString place = folder(roots);
    const auto status = RegularFile::bytes(place + QStringLiteral("/status"), 64);
    if (!status || status->trimmed() != "enabled")
        return {};
    QList<BinaryTranslator> found;
    const QStringList names = QDir(place).entryList(QDir::Files | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // status is the global switch and register is where new registrations are written; neither
        // describes a translator.
        if (name == QLatin1String("status") || name == QLatin1String("register"))
            continue;
        const auto text = RegularFile::bytes(place + QLatin1Char('/') + name, 4096);
        if (!text)
            continue;
        if (auto translator = parse(name, *text))
            found.append(*translator);
    }
    return found;
}

} // namespace sprylo
