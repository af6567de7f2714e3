/*
 * Takes one reading of the kernel's memory figures and turns the text of /proc and /sys files into
 * a VmStatistics record. read() runs the sources in a fixed order: meminfo first, because without
 * MemTotal there is no record, then vmstat and PSI, which only leave their flags false when they
 * fail. The zram devices come last, since the Zswap line in meminfo decides whether they are asked
 * at all. The text files share one stack buffer, and the parsers copy plain numbers out of it
 * before the next file overwrites it.
 */
#include "Platform/VmStatistics.h"

#include "Platform/KernelFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace sprylo {

namespace {

constexpr size_t bufferSize = 32 * 1024;

bool parseUnsigned(std::string_view s, uint64_t& out)
{
    // std::from_chars does not skip leading blanks, so they must go first. It stops at the first
    // character that is no digit and rejects a minus sign. A number too large for 64 bits fails
    // and leaves out as it was.
    s = KernelFile::trimmed(s);
    if (s.empty())
        return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr != s.data();
}

// Calls f(key, rest) for each line, splitting at the first separator.
template <typename F> void forEachLine(std::string_view text, char separator, F&& f)
{
    while (!text.empty()) {
        // A last line without a newline gives npos here: substr then takes the rest of the text,
        // and the empty view set below ends the loop.
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t sep = line.find(separator);
        if (sep == std::string_view::npos)
            continue;
        // For "MemTotal:  16 kB" and ':' the key is "MemTotal" and rest is "  16 kB". The blanks
        // stay in, so the callback has to trim them. Both views point into the caller's buffer.
        f(line.substr(0, sep), line.substr(sep + 1));
    }
}

// "  12345 kB" -> bytes; a value without unit counts as bytes (HugePages_* have none).
bool parseMeminfoValue(std::string_view rest, uint64_t& bytes)
{
    rest = KernelFile::trimmed(rest);
    uint64_t kib = 0;
    // "12345 kB" splits into the number "12345" and the unit "kB", giving 12345 * 1024 = 12641280
    // bytes. Without a space, npos makes the whole text the number and leaves the unit empty.
    const size_t space = rest.find(' ');
    const std::string_view number = rest.substr(0, space);
    if (!parseUnsigned(number, kib))
        return false;
    const std::string_view unit = space == std::string_view::npos ? std::string_view() : KernelFile::trimmed(rest.substr(space));
    if (unit == "kB") {
        // Checked before multiplying, because an unsigned product would wrap around silently to a
        // small, believable figure.
        if (kib > UINT64_MAX / 1024)
            return false;
        bytes = kib * 1024;
    } else {
        bytes = kib;
    }
    return true;
}

void parseMeminfo(std::string_view text, VmStatistics& s, bool& hasTotal)
{
    forEachLine(text, ':', [&](std::string_view key, std::string_view rest) {
        uint64_t v = 0;
        // A line whose value cannot be read is passed over, so its field keeps 0 and its flag
        // stays false. A damaged MemTotal therefore counts as a missing one.
        if (!parseMeminfoValue(rest, v))
            return;
        if (key == "MemTotal") {
            s.memTotal = v;
            hasTotal = true;
        } else if (key == "MemFree")
            s.memFree = v;
        else if (key == "MemAvailable") {
            s.memAvailable = v;
            s.hasMemAvailable = true;
        } else if (key == "Buffers")
            s.buffers = v;
        else if (key == "Cached")
            s.cached = v;
        else if (key == "Shmem")
            s.shmem = v;
        else if (key == "AnonPages")
            s.anonPages = v;
        else if (key == "Unevictable")
            s.unevictable = v;
        else if (key == "SUnreclaim")
            s.sUnreclaim = v;
        else if (key == "KernelStack")
            s.kernelStack = v;
        else if (key == "PageTables")
            s.pageTables = v;
        else if (key == "Zswap") {
            // The line being there sets the flag, whatever its value; read() looks at the flag to
            // choose between zswap and zram.
            s.zswap = v;
            s.hasZswap = true;
        } else if (key == "SwapTotal")
            s.swapTotal = v;
        else if (key == "SwapFree")
            s.swapFree = v;
    });
}

void parseVmstat(std::string_view text, VmStatistics& s)
{
    forEachLine(text, ' ', [&](std::string_view key, std::string_view rest) {
        uint64_t v = 0;
        if (!parseUnsigned(rest, v))
            return;
        // Keys are compared whole, so longer counter names that begin the same way do not match.
        if (key == "pswpin")
            s.pswpin = v;
        else if (key == "pswpout")
            s.pswpout = v;
        else if (key == "zswpin")
            s.zswpin = v;
        else if (key == "zswpout")
            s.zswpout = v;
        else if (key == "pgpgin")
            s.pgpginKiB = v;
        else if (key == "pgpgout")
            s.pgpgoutKiB = v;
    });
}

// "some avg10=1.23 avg60=... total=..." / "full avg10=..."
bool parsePsi(std::string_view text, VmStatistics& s)
{
    bool some = false;
    bool full = false;
    forEachLine(text, ' ', [&](std::string_view key, std::string_view rest) {
        const size_t at = rest.find("avg10=");
        if (at == std::string_view::npos)
            return;
        // Skips the six characters of "avg10=" and cuts at the next space: "avg10=1.23 avg60=0.50"
        // leaves "1.23".
        std::string_view number = rest.substr(at + 6);
        number = number.substr(0, number.find(' '));
        double v = 0;
        auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
        if (ec != std::errc() || ptr == number.data())
            return;
        if (key == "some") {
            s.psiSomeAvg10 = v;
            some = true;
        } else if (key == "full") {
            s.psiFullAvg10 = v;
            full = true;
        }
    });
    // One of the two lines is enough; the average of the missing one stays 0.
    return some || full;
}

// mm_stat: orig_data_size compr_data_size mem_used_total ...; the third is what zram occupies.
bool parseZramUsed(std::string_view text, uint64_t& used)
{
    int field = 0;
    while (!text.empty()) {
        text = KernelFile::trimmed(text);
        const size_t end = text.find_first_of(" \t\n");
        const std::string_view token = text.substr(0, end);
        if (token.empty())
            break;
        // Fields count from 0, so "4096 1200 8192 0" yields 8192. With fewer than three fields the
        // loop runs out and used is left untouched.
        if (field == 2)
            return parseUnsigned(token, used);
        ++field;
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    return false;
}

QString unreadable(const std::string& path, int error)
{
    return QStringLiteral("Could not read %1: %2").arg(QFile::decodeName(path.c_str()), QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

VmStatisticsReader::VmStatisticsReader(const SystemRoots& roots)
    : m_meminfo(QFile::encodeName(roots.proc + QStringLiteral("/meminfo")).toStdString())
    , m_vmstat(QFile::encodeName(roots.proc + QStringLiteral("/vmstat")).toStdString())
    , m_psi(QFile::encodeName(roots.proc + QStringLiteral("/pressure/memory")).toStdString())
{
    for (int i = 0; i < zramDevices; ++i)
        m_zram[i] = QFile::encodeName(roots.sys + QStringLiteral("/block/zram%1/mm_stat").arg(i)).toStdString();
}

std::optional<VmStatistics> VmStatisticsReader::read() const
{
    char buf[bufferSize];
    VmStatistics s;

    long n = m_meminfo.readInto(buf, sizeof buf);
    if (n < 0) {
        m_meminfoFailure.failed(unreadable(m_meminfo.path(), errno));
        return std::nullopt;
    }
    bool hasTotal = false;
    parseMeminfo(std::string_view(buf, size_t(n)), s, hasTotal);
    // A file that was read but gave no usable MemTotal fails like an unreadable one, through the
    // same note. recovered() comes only after both checks, so switching between the two causes
    // does not end the run of failures.
    if (!hasTotal) {
        m_meminfoFailure.failed(QStringLiteral("%1 names no MemTotal").arg(QFile::decodeName(m_meminfo.path().c_str())));
        return std::nullopt;
    }
    m_meminfoFailure.recovered();

    n = m_vmstat.readInto(buf, sizeof buf);
    if (n > 0) {
        s.hasVmstat = true;
        parseVmstat(std::string_view(buf, size_t(n)), s);
        m_vmstatFailure.recovered();
    } else {
        m_vmstatFailure.failed(n < 0 ? unreadable(m_vmstat.path(), errno)
                                     : QStringLiteral("%1 is empty").arg(QFile::decodeName(m_vmstat.path().c_str())));
    }

    n = m_psi.readInto(buf, sizeof buf);
    if (n > 0)
        s.hasPsi = parsePsi(std::string_view(buf, size_t(n)), s);

    // Devices are tried from zram0 upwards, and the first whose mm_stat is unreadable or empty
    // ends the search. One that is read but not understood is skipped; the others add up, so 8 MiB
    // and 4 MiB give 12 MiB.
    if (!s.hasZswap) {
        for (const std::string& path : m_zram) {
            n = KernelFile::readInto(path, buf, sizeof buf);
            if (n <= 0)
                break;
            uint64_t used = 0;
            if (parseZramUsed(std::string_view(buf, size_t(n)), used)) {
                s.zramBytes += used;
                s.hasZram = true;
            }
        }
    }
    return s;
}

} // namespace sprylo
