/*
 * Turns the text files and links of a /proc folder into values. The status, stat and io readers
 * fetch a file into a local buffer and pass the text to a parser that touches no file; a process
 * may end at any moment, so an absent result is an ordinary outcome for the readers. Processes are
 * listed either by walking the whole folder or, on the real /proc only, by seeking to a given id.
 * The seek rests on positionOffset(), which is measured once per run and also decides whether
 * pidCursor() answers.
 */
#include "Platform/ProcessTable.h"

#include "Platform/KernelFile.h"

#include <algorithm>
#include <charconv>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sprylo {

namespace {

// Takes the number at the start and ignores what follows it, so "12 x" gives 12. On failure `out`
// keeps its value, which lets callers set a default beforehand.
template <typename T> bool parseNumber(std::string_view s, T& out)
{
    s = KernelFile::trimmed(s);
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr != s.data();
}

// "   1234 kB" -> bytes
bool parseKiB(std::string_view s, uint64_t& bytes)
{
    s = KernelFile::trimmed(s);
    // Without a space the search gives npos, and the whole text is then taken as the number.
    const size_t space = s.find(' ');
    uint64_t kib = 0;
    if (!parseNumber(s.substr(0, space), kib))
        return false;
    bytes = kib * 1024;
    return true;
}

// The status file escapes a newline as "\n" and a backslash as "\\" in the name.
QString unescapedName(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Escapes are consumed in pairs from the left: two backslashes followed by "n" give one
        // backslash and an "n", not a newline. A backslash before any other character is copied as
        // it stands.
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
            out.push_back(s[i + 1] == 'n' ? '\n' : '\\');
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

// Accepts a name only if it is a number from end to end that fits 32 bits. Names such as "self",
// ".." or "0" already fail on the first character.
bool isPidName(const char* name, int32_t& pid)
{
    if (*name < '1' || *name > '9')
        return false;
    const std::string_view s(name);
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), pid);
    return ec == std::errc() && ptr == s.data() + s.size();
}

} // namespace

// The root is kept in two forms: as given, to compare it with the real /proc, and with a slash at
// the end, for building file paths.
ProcessTable::ProcessTable(const SystemRoots& roots)
    : m_procRoot(roots.proc)
    , m_root(roots.proc.toStdString() + '/')
{
}

std::string ProcessTable::path(int32_t pid, const char* file) const
{
    // The longest 32-bit value, with its sign, takes 11 characters, so the conversion cannot run
    // out of room and its error code can be ignored.
    char number[16];
    auto [end, ec] = std::to_chars(number, number + sizeof number, pid);
    (void)ec;
    std::string p;
    p.reserve(m_root.size() + 24);
    p.append(m_root).append(number, end).append(1, '/').append(file);
    return p;
}

namespace {

// The numeric entries of a /proc folder with their inode numbers, ascending.
std::optional<QList<std::pair<int32_t, uint64_t>>> listEntries(const std::string& root)
{
    DIR* dir = ::opendir(root.c_str());
    if (!dir)
        return std::nullopt;
    QList<std::pair<int32_t, uint64_t>> entries;
    entries.reserve(512);
    while (const dirent* entry = ::readdir(dir)) {
        int32_t pid = 0;
        if (isPidName(entry->d_name, pid))
            entries.append({pid, uint64_t(entry->d_ino)});
    }
    ::closedir(dir);
    // Pairs compare by their first member, so this orders by pid and each inode number stays with
    // its process.
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

std::optional<QList<int32_t>> ProcessTable::listPids() const
{
    const auto entries = listEntries(m_root);
    if (!entries)
        return std::nullopt;
    QList<int32_t> pids;
    pids.reserve(entries->size());
    for (const auto& [pid, inode] : *entries)
        pids.append(pid);
    return pids;
}

namespace {

// The layout of one record as getdents64 writes it. The name runs on past its declared single byte
// to its terminator, and d_reclen is the distance to the next record, so neither sizeof nor array
// stepping may be used on it.
struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off; // where the listing goes on after this entry
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// One batch of a folder's entries: calls `entry(pid, next)` for each numeric
// one, with the position that resumes after it. The bytes read, 0 at the
// end, -1 on an error.
template <typename Entry> long readBatch(int fd, char* buf, size_t size, Entry&& entry)
{
    const long n = ::syscall(SYS_getdents64, fd, buf, size);
    // On an error or at the end of the folder `n` is not positive, and no record is looked at.
    for (long at = 0; at < n;) {
        const auto* e = reinterpret_cast<const LinuxDirent64*>(buf + at);
        int32_t pid = 0;
        if (isPidName(e->d_name, pid))
            entry(pid, e->d_off);
        at += e->d_reclen;
    }
    return n;
}

// The kernel lists /proc in the order of process ids, and the position after
// an entry is the next process's id plus a fixed offset: a listing can then
// start at any id. The offset, where this /proc lists so and belongs to this
// process's pid namespace (its "self" names this process); absent otherwise.
std::optional<int64_t> positionOffset()
{
    // Measured once and kept for the rest of the run, including an absent result. The measurement
    // walks the whole of /proc.
    static const std::optional<int64_t> offset = []() -> std::optional<int64_t> {
        const std::string root = SystemRoots::real().proc.toStdString() + '/';
        char self[32];
        const ssize_t n = ::readlink((root + "self").c_str(), self, sizeof self - 1);
        int32_t selfPid = 0;
        if (n <= 0 || !isPidName(std::string(self, size_t(n)).c_str(), selfPid) || selfPid != int32_t(::getpid()))
            return std::nullopt;
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        std::optional<int64_t> found;
        bool consistent = true;
        int pairs = 0;
        int32_t previousPid = 0;
        int64_t previousNext = 0;
        // The alignment lets the records, which begin with 64-bit fields, be read in place.
        alignas(8) char buf[32 * 1024];
        long read = 0;
        while ((read = readBatch(fd, buf, sizeof buf,
                                 [&](int32_t pid, int64_t next) {
                                     if (previousPid != 0) {
                                         // If the position after pid 100 is 507 and the next pid
                                         // is 250, the gap is 257. Each later pair must give the
                                         // same 257 with rising pids; one pair that differs makes
                                         // the whole answer absent.
                                         const int64_t gap = previousNext - pid;
                                         consistent = consistent && pid > previousPid && (!found || *found == gap) && gap > 0;
                                         found = gap;
                                         ++pairs;
                                     }
                                     previousPid = pid;
                                     previousNext = next;
                                 }))
               > 0) {}
        ::close(fd);
        // A single pair has nothing to agree with, so at least two are needed before the gap
        // counts as fixed.
        if (read < 0 || !consistent || pairs < 2)
            return std::nullopt;
        return found;
    }();
    return offset;
}

} // namespace

std::optional<QList<int32_t>> ProcessTable::listPidsBetween(int32_t from, int32_t to) const
{
    // The offset was measured on the real /proc and says nothing about another root, such as a
    // folder of prepared files.
    const auto offset = m_procRoot == SystemRoots::real().proc ? positionOffset() : std::nullopt;
    if (!offset)
        return std::nullopt;
    QList<int32_t> pids;
    from = std::max(from, 1);
    // An empty range is answered with an empty list; an absent result means that the range could
    // not be listed this way.
    if (from > to)
        return pids;
    const int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Small batches (about eight entries): the kernel makes an entry for
    // each process it lists, also the ones past `to` that fill the batch.
    alignas(8) char buf[256];
    // With an offset of 257 and a `from` of 250 the listing resumes at position 507, where the
    // first process has an id of 250 or more.
    bool landed = ::lseek(fd, off_t(*offset + from), SEEK_SET) >= 0;
    bool past = false;
    while (landed && !past) {
        const long n = readBatch(fd, buf, sizeof buf, [&](int32_t pid, int64_t) {
            // An id below `from` shows that the position did not mean what was assumed. The whole
            // result is then dropped, since ids could be missing from it.
            if (pid < from)
                landed = false; // not where it was asked to start
            else if (pid > to)
                past = true;
            else if (!past)
                pids.append(pid);
        });
        if (n <= 0) {
            // Reaching the end of the folder before passing `to` is a complete answer; a read
            // error is not.
            landed = landed && n == 0;
            break;
        }
    }
    ::close(fd);
    if (!landed)
        return std::nullopt;
    return pids;
}

// Gives the last id handed out together with the limit on ids, under the same condition as
// listPidsBetween(): without a usable offset there is no cursor.
std::optional<ProcessTable::PidCursor> ProcessTable::pidCursor() const
{
    if (m_procRoot != SystemRoots::real().proc || !positionOffset())
        return std::nullopt;
    // Read once per run. A file that cannot be read or parsed leaves 0, which the test below turns
    // into an absent result on this and later calls.
    static const int32_t pidMax = [this] {
        char buf[32];
        const long n = KernelFile::readInto(m_root + "sys/kernel/pid_max", buf, sizeof buf);
        int32_t max = 0;
        return n > 0 && parseNumber(std::string_view(buf, size_t(n)), max) ? max : 0;
    }();
    if (pidMax <= 1)
        return std::nullopt;
    // "0.41 0.30 0.25 2/611 48613": the last figure is the last id handed out.
    char buf[128];
    const long n = KernelFile::readInto(m_root + "loadavg", buf, sizeof buf);
    if (n <= 0)
        return std::nullopt;
    std::string_view text = KernelFile::trimmed(std::string_view(buf, size_t(n)));
    const size_t space = text.rfind(' ');
    int32_t last = 0;
    // Ids stay below the limit, so a figure outside that range is refused instead of being handed
    // on as a cursor.
    if (space == std::string_view::npos || !parseNumber(text.substr(space + 1), last) || last < 0 || last >= pidMax)
        return std::nullopt;
    return PidCursor {last, pidMax};
}

std::optional<QList<ProcessStatus>> ProcessTable::readAll() const
{
    const auto entries = listEntries(m_root);
    if (!entries)
        return std::nullopt;
    QList<ProcessStatus> result;
    result.reserve(entries->size());
    for (const auto& [pid, inode] : *entries) {
        // A process that ended after the listing has no status and drops out here. Kernel threads
        // are left out as well, so the result can be shorter than the one from listPids().
        auto s = status(pid);
        if (s && !s->kernelThread) {
            // The inode number comes from the folder listing, not from the status file, so
            // status() called by itself does not set it.
            s->entryInode = inode;
            result.append(std::move(*s));
        }
    }
    return result;
}

std::optional<ProcessStatus> ProcessTable::status(int32_t pid) const
{
    char buf[16 * 1024];
    const long n = KernelFile::readInto(path(pid, "status"), buf, sizeof buf);
    if (n <= 0)
        return std::nullopt;
    return parseStatus(pid, std::string_view(buf, size_t(n)));
}

// Goes through the text line by line and picks out the known keys, whatever their order. Name and
// parent are required; any other field keeps its default when its line is missing or cannot be
// parsed.
std::optional<ProcessStatus> ProcessTable::parseStatus(int32_t pid, std::string_view text)
{
    ProcessStatus s;
    s.pid = pid;
    bool hasName = false;
    bool hasParent = false;
    bool kthreadField = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The text moves on before the line is examined, so that skipping a line without a colon
        // cannot repeat it for ever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        // The first letter narrows the choice cheaply; the full key is still compared, because
        // other keys share these letters.
        switch (key.empty() ? 0 : key.front()) {
        case 'N':
            if (key == "Name") {
                // Only the separating tab is stripped: a name may end in spaces.
                if (!value.empty() && value.front() == '\t')
                    value.remove_prefix(1);
                s.name = unescapedName(value);
                hasName = true;
            }
            break;
        case 'S':
            if (key == "State") {
                value = KernelFile::trimmed(value);
                if (!value.empty())
                    s.state = value.front();
            }
            break;
        case 'P':
            if (key == "PPid")
                hasParent = parseNumber(value, s.parentPid);
            break;
        case 'U':
            if (key == "Uid") {
                value = KernelFile::trimmed(value);
                // The line holds the real, effective, saved and file-system ids in that order.
                // Starting after the first separator takes the effective one: "1000 0 0 0" gives
                // 0.
                const size_t tab = value.find_first_of("\t ");
                if (tab != std::string_view::npos)
                    s.hasUid = parseNumber(value.substr(tab + 1), s.uid);
            }
            break;
        case 'R':
            // Besides the amount, this records that the process has memory of its own, which the
            // kernel-thread test at the end relies on.
            if (key == "RssAnon")
                s.hasMemory = parseKiB(value, s.rssAnonBytes);
            break;
        case 'V':
            if (key == "VmSwap")
                parseKiB(value, s.swapBytes);
            break;
        case 'K':
            if (key == "Kthread") {
                int flag = 0;
                // Only a value that can be parsed counts as the kernel's own answer; otherwise the
                // rule based on parent and memory decides.
                if (parseNumber(value, flag)) {
                    kthreadField = true;
                    s.kernelThread = flag != 0;
                }
            }
            break;
        default: break;
        }
    }
    if (!hasName || !hasParent)
        return std::nullopt;
    // Kernels without the "Kthread:" line: kthreadd (pid 2) and its children
    // have no address space.
    if (!kthreadField && !s.hasMemory && (pid == 2 || s.parentPid == 2))
        s.kernelThread = true;
    return s;
}

std::optional<ProcessStat> ProcessTable::stat(int32_t pid) const
{
    char buf[4096];
    const long n = KernelFile::readInto(path(pid, "stat"), buf, sizeof buf);
    if (n <= 0)
        return std::nullopt;
    return parseStat(pid, std::string_view(buf, size_t(n)));
}

std::optional<ProcessStat> ProcessTable::parseStat(int32_t pid, std::string_view text)
{
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses,
    // so it ends at the last ')'.
    const size_t open = text.find('(');
    // For "7 (a) b) S 1 ..." the first opening and the last closing parenthesis enclose the name
    // "a) b". Splitting at spaces from the start would shift the fields that follow.
    const size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    ProcessStat s;
    s.pid = pid;
    const std::string_view comm = text.substr(open + 1, close - open - 1);
    s.comm = QString::fromUtf8(comm.data(), qsizetype(comm.size()));
    std::string_view rest = text.substr(close + 1);
    // Fields from the state on: 0 state, 1 ppid, 6 flags, 11 utime, 12 stime, 19 starttime.
    int index = 0;
    bool ok = true;
    // Index 0 is the third field of the line, after the pid and the name, so index 19 is the 22nd,
    // the start time.
    while (!rest.empty() && index <= 19) {
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        const size_t end = rest.find(' ');
        const std::string_view field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (field.empty())
            break;
        switch (index) {
        case 0: s.state = field.front(); break;
        case 1: ok = ok && parseNumber(field, s.parentPid); break;
        case 6: ok = ok && parseNumber(field, s.flags); break;
        case 11: ok = ok && parseNumber(field, s.userTicks); break;
        case 12: ok = ok && parseNumber(field, s.systemTicks); break;
        // ProcessSignal::send() compares this value to tell whether a pid still belongs to the
        // same process.
        case 19: ok = ok && parseNumber(field, s.startTicks); break;
        default: break;
        }
        ++index;
    }
    // The index passes 19 only after the start time was reached, so a line cut short is refused
    // instead of giving a default start time.
    if (!ok || index <= 19)
        return std::nullopt;
    return s;
}

std::optional<uint64_t> ProcessTable::writtenBytes(int32_t pid) const
{
    char buf[1024];
    const long n = KernelFile::readInto(path(pid, "io"), buf, sizeof buf);
    if (n <= 0)
        return std::nullopt;
    return parseWrittenBytes(std::string_view(buf, size_t(n)));
}

std::optional<uint64_t> ProcessTable::parseWrittenBytes(std::string_view text)
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        constexpr std::string_view key = "write_bytes:";
        uint64_t value = 0;
        // The key must stand at the start of the line, so "cancelled_write_bytes:" does not match.
        if (line.substr(0, key.size()) == key && parseNumber(line.substr(key.size()), value))
            return value;
    }
    return std::nullopt;
}

// Asked of the system once; 100 stands in if it gives no positive answer.
double ProcessTable::ticksPerSecond()
{
    static const double ticks = [] {
        const long t = ::sysconf(_SC_CLK_TCK);
        return t > 0 ? double(t) : 100.0;
    }();
    return ticks;
}

// Reads to the end without asking for a size, because files in /proc generally report a length of
// 0. An error at any point discards what was read so far.
std::optional<QByteArray> ProcessTable::readWhole(int32_t pid, const char* file) const
{
    const int fd = ::open(path(pid, file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    qsizetype used = 0;
    data.resize(4096);
    for (;;) {
        const ssize_t n = ::read(fd, data.data() + used, size_t(data.size() - used));
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        used += n;
        // The buffer must grow as soon as it is full: a read into no remaining space returns 0,
        // which would be taken for the end of the file.
        if (used == data.size())
            data.resize(data.size() * 2);
    }
    ::close(fd);
    data.truncate(used);
    return data;
}

std::optional<QString> ProcessTable::comm(int32_t pid) const
{
    char buf[256];
    const long n = KernelFile::readInto(path(pid, "comm"), buf, sizeof buf);
    if (n <= 0)
        return std::nullopt;
    std::string_view s(buf, size_t(n));
    // Only the one newline the kernel adds is removed, so spaces at the end of a name survive.
    if (s.back() == '\n')
        s.remove_suffix(1);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::optional<QString> ProcessTable::executablePath(int32_t pid) const
{
    char buf[4096];
    const ssize_t n = ::readlink(path(pid, "exe").c_str(), buf, sizeof buf);
    // readlink() cuts a long target short without an error. A result that fills the buffer may
    // therefore be incomplete and is refused.
    if (n <= 0 || size_t(n) >= sizeof buf)
        return std::nullopt;
    std::string_view target(buf, size_t(n));
    constexpr std::string_view deleted = " (deleted)";
    // The kernel adds this mark once the running file has been unlinked or replaced. Removing it
    // gives the path the program was started from: "/usr/bin/x (deleted)" becomes "/usr/bin/x".
    if (target.size() > deleted.size() && target.substr(target.size() - deleted.size()) == deleted)
        target.remove_suffix(deleted.size());
    return QString::fromUtf8(target.data(), qsizetype(target.size()));
}

std::optional<QStringList> ProcessTable::commandLine(int32_t pid) const
{
    const auto data = readWhole(pid, "cmdline");
    if (!data)
        return std::nullopt;
    QStringList args;
    for (const QByteArray& arg : data->split('\0'))
        args.append(QString::fromUtf8(arg));
    // Each argument ends with a null byte, so the split leaves one empty piece after the last.
    // Only that piece goes; empty arguments before it are kept. An empty file gives an empty list,
    // not an absent one.
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    return args;
}

std::optional<QByteArray> ProcessTable::cgroup(int32_t pid) const
{
    return readWhole(pid, "cgroup");
}

std::optional<uint64_t> ProcessTable::uptimeTicks() const
{
    char buf[64];
    const long n = KernelFile::readInto(m_root + "uptime", buf, sizeof buf - 1);
    if (n <= 0)
        return std::nullopt;
    bool ok = false;
    // The first figure is the time since boot. With 100 ticks per second "350.25 1200.10" gives
    // 35025, in the same unit as the start time from stat(), so the two can be subtracted.
    const double seconds = QByteArray(buf, qsizetype(n)).split(' ').value(0).trimmed().toDouble(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return uint64_t(seconds * ticksPerSecond());
}

std::optional<uint32_t> ProcessTable::auditSession(int32_t pid) const
{
    char buf[32];
    const long n = KernelFile::readInto(path(pid, "sessionid"), buf, sizeof buf);
    if (n <= 0)
        return std::nullopt;
    bool ok = false;
    const uint32_t session = QByteArray(buf, qsizetype(n)).trimmed().toUInt(&ok);
    // Text that is not a whole unsigned number within 32 bits gives nothing.
    return ok ? std::optional(session) : std::nullopt;
}

std::optional<QByteArray> ProcessTable::environmentValue(int32_t pid, const QByteArray& name) const
{
    const auto values = environmentValues(pid, {name});
    // A variable set to an empty value is present and comes back empty; value() alone could not
    // tell it from one that is not set.
    if (!values || !values->contains(name))
        return std::nullopt;
    return values->value(name);
}

// Collects several variables in one pass over the file. Names that were not found are simply
// missing from the result, which is absent only when the file cannot be read.
std::optional<QHash<QByteArray, QByteArray>> ProcessTable::environmentValues(int32_t pid, const QList<QByteArray>& names) const
{
    const auto data = readWhole(pid, "environ");
    if (!data)
        return std::nullopt;
    QHash<QByteArray, QByteArray> values;
    qsizetype start = 0;
    while (start < data->size()) {
        qsizetype end = data->indexOf('\0', start);
        // The last entry may lack its null byte and then runs to the end of the data.
        if (end < 0)
            end = data->size();
        const qsizetype eq = data->indexOf('=', start);
        // The search for "=" may run into a later entry, which the upper bound rules out; the
        // lower bound refuses an empty name. The first "=" divides the entry, so "A=b=c" gives the
        // value "b=c".
        if (eq > start && eq < end) {
            const QByteArray key = data->mid(start, eq - start);
            // When a name occurs twice, the first value is kept.
            if (names.contains(key) && !values.contains(key))
                values.insert(key, data->mid(eq + 1, end - eq - 1));
        }
        start = end + 1;
    }
    return values;
}

} // namespace sprylo
