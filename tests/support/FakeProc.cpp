/*
 * Lays out made-up processes as plain files below a root folder, in the shape of the kernel's
 * /proc, for code that takes its roots from here. add() turns one FakeProcess into its files,
 * going through writeFile() for each but the exe link, while replace() and remove() work on the
 * whole folder of a pid. The object holds nothing but the root path, so all state is the tree on
 * disk: a second add() for a pid overwrites the files it writes and leaves any others from before.
 */
#include "FakeProc.h"

#include <QDir>
#include <QFile>

namespace sprylo::test {

FakeProc::FakeProc(const QString& root)
    : m_root(root)
{
    QDir().mkpath(procPath());
}

void FakeProc::writeFile(int32_t pid, const QString& file, const QByteArray& contents) const
{
    const QString dir = procPath() + QLatin1Char('/') + QString::number(pid);
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(contents);
}

void FakeProc::writeUptime(double seconds) const
{
    QFile f(procPath() + QStringLiteral("/uptime"));
    // The second number is the idle time, which the kernel sums over all processors and which may
    // therefore exceed the uptime: 100 seconds give "100.00 350.00".
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::number(seconds, 'f', 2) + ' ' + QByteArray::number(seconds * 3.5, 'f', 2) + '\n');
}

void FakeProc::writeEtc(const QString& file, const QByteArray& contents) const
{
    const QString dir = m_root + QStringLiteral("/etc");
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(contents);
}

QByteArray FakeProc::debianPasswd()
{
    return "root:x:0:0:root:/root:/bin/bash\n"
           "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
           "systemd-network:x:998:998:systemd Network Management:/:/usr/sbin/nologin\n"
           "messagebus:x:100:107::/nonexistent:/usr/sbin/nologin\n"
           "colord:x:112:118:colord colour management daemon,,,:/var/lib/colord:/usr/sbin/nologin\n"
           "Debian-gdm:x:117:124:Gnome Display Manager:/var/lib/gdm3:/bin/false\n"
           "ann:x:1000:1000:Ann,,,:/home/ann:/bin/bash\n"
           "bob:x:1001:1001:Bob,,,:/home/bob:/usr/bin/zsh\n"
           "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n";
}

QByteArray FakeProc::debianLoginDefs()
{
    return "#\n# /etc/login.defs - Configuration control definitions for the login package.\n#\n"
           "MAIL_DIR        /var/mail\n"
           "#\n# Min/max values for automatic uid selection in useradd(8)\n#\n"
           "UID_MIN                  1000\n"
           "UID_MAX                 60000\n"
           "# System accounts\n"
           "#SYS_UID_MIN              100\n"
           "#SYS_UID_MAX              999\n"
           "GID_MIN                  1000\n";
}

QByteArray FakeProc::statusText(const FakeProcess& p)
{
    QByteArray name = p.name.toUtf8();
    // The backslash has to be doubled first. Done the other way round, the backslash that stands
    // for a newline would itself be doubled and read back as a backslash and an n.
    name.replace("\\", "\\\\").replace("\n", "\\n");
    QByteArray t;
    t += "Name:\t" + name + "\n";
    t += "Umask:\t0022\n";
    t += QByteArray("State:\t") + p.state + " (sleeping)\n";
    t += "Tgid:\t" + QByteArray::number(p.pid) + "\n";
    t += "Pid:\t" + QByteArray::number(p.pid) + "\n";
    t += "PPid:\t" + QByteArray::number(p.parentPid) + "\n";
    t += "TracerPid:\t0\n";
    // The four columns are the real, effective, saved and file system ids. All are equal here, and
    // the group ids reuse the user's number.
    const QByteArray uid = QByteArray::number(p.uid);
    t += "Uid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n";
    t += "Gid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n";
    t += "Groups:\t4 24 27 " + uid + " \n";
    // Kernel threads and zombies have no address space, so these lines are missing rather than
    // zero. With rssAnonKiB 5000, VmRSS is 7000, the sum of RssAnon 5000 and RssFile 2000, and
    // VmPeak is 21000.
    if (!p.kernelThread && p.state != 'Z') {
        t += "VmPeak:\t  " + QByteArray::number(p.rssAnonKiB * 4 + 1000) + " kB\n";
        t += "VmRSS:\t   " + QByteArray::number(p.rssAnonKiB + 2000) + " kB\n";
        t += "RssAnon:\t   " + QByteArray::number(p.rssAnonKiB) + " kB\n";
        t += "RssFile:\t    2000 kB\n";
        t += "RssShmem:\t       0 kB\n";
        t += "VmSwap:\t   " + QByteArray::number(p.swapKiB) + " kB\n";
    }
    t += "Threads:\t1\n";
    t += "voluntary_ctxt_switches:\t10\n";
    return t;
}

QByteArray FakeProc::statText(const FakeProcess& p)
{
    // Only the first value has the PF_KTHREAD bit, 0x00200000, by which a reader can tell a kernel
    // thread.
    const uint32_t flags = p.kernelThread ? 0x00208040 : 0x00400100;
    // Unlike in the status text, the name goes in unescaped. It may hold spaces or brackets, so a
    // reader has to look for the last closing bracket before it counts fields. From there the
    // position decides: the user and system ticks are fields 14 and 15, the start is field 22.
    QByteArray t = QByteArray::number(p.pid) + " (" + p.name.toUtf8() + ") " + p.state + ' ' + QByteArray::number(p.parentPid)
        + ' ' + QByteArray::number(p.pid) + ' ' + QByteArray::number(p.pid) + " 0 -1 " + QByteArray::number(flags)
        + " 100 0 0 0 " // minflt cminflt majflt cmajflt
        + QByteArray::number(p.userTicks) + ' ' + QByteArray::number(p.systemTicks)
        + " 0 0 20 0 1 0 " // cutime cstime priority nice threads itreal
        + QByteArray::number(p.startTicks) + " 123456 789 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 0 17 3 0 0\n";
    return t;
}

QByteArray FakeProc::userUnitCgroup(const QString& unitPath, uint32_t uid)
{
    const QByteArray u = QByteArray::number(uid);
    return "0::/user.slice/user-" + u + ".slice/user@" + u + ".service/" + unitPath.toUtf8() + "\n";
}

void FakeProc::add(const FakeProcess& p) const
{
    writeFile(p.pid, QStringLiteral("status"), statusText(p));
    writeFile(p.pid, QStringLiteral("stat"), statText(p));
    writeFile(p.pid, QStringLiteral("comm"), p.name.toUtf8() + "\n");
    QByteArray cmdline;
    // Each argument ends with a NUL, the last one too, so arguments may contain spaces. No
    // arguments give an empty file, not a missing one.
    for (const QString& arg : p.commandLine)
        cmdline += arg.toUtf8() + '\0';
    writeFile(p.pid, QStringLiteral("cmdline"), cmdline);
    if (!p.cgroup.isEmpty())
        writeFile(p.pid, QStringLiteral("cgroup"), p.cgroup);
    if (!p.environment.isEmpty()) {
        QByteArray env;
        for (const QByteArray& e : p.environment)
            env += e + '\0';
        writeFile(p.pid, QStringLiteral("environ"), env);
    }
    // Zero still writes the file; only a negative count leaves it out.
    if (p.writtenBytes >= 0)
        writeFile(p.pid, QStringLiteral("io"),
                  "rchar: 4096\nwchar: 8192\nsyscr: 10\nsyscw: 5\nread_bytes: 0\nwrite_bytes: "
                      + QByteArray::number(p.writtenBytes) + "\ncancelled_write_bytes: 0\n");
    if (!p.executable.isEmpty()) {
        const QString link = procPath() + QLatin1Char('/') + QString::number(p.pid) + QStringLiteral("/exe");
        // QFile::link() fails when the name is taken, so a link from an earlier add() has to go
        // first. The target need not exist.
        QFile::remove(link);
        QFile::link(p.executable, link);
    }
}

void FakeProc::replace(const FakeProcess& p) const
{
    // The old entry is kept aside until the new one exists, so the two
    // cannot share an inode.
    const QString aside = m_root + QStringLiteral("/ended-") + QString::number(p.pid);
    QDir().rename(procPath() + QLatin1Char('/') + QString::number(p.pid), aside);
    // The folder is new at this point, so an optional file of the old process, such as its
    // environ, does not linger as it would after add() alone.
    add(p);
    QDir(aside).removeRecursively();
}

void FakeProc::remove(int32_t pid) const
{
    QDir(procPath() + QLatin1Char('/') + QString::number(pid)).removeRecursively();
}

} // namespace sprylo::test
