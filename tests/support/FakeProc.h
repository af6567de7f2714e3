#pragma once

#include "Platform/SystemRoots.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace sprylo::test {

// One process as a fixture /proc tree shows it.
struct FakeProcess {
    int32_t pid = 0;
    int32_t parentPid = 1;
    QString name {};
    uint64_t rssAnonKiB = 0;
    uint64_t swapKiB = 0;
    uint32_t uid = 1000;
    uint64_t startTicks = 0;
    char state = 'S';
    bool kernelThread = false;        // no address space, PF_KTHREAD set
    QByteArray cgroup {};             // whole /proc/[pid]/cgroup text; empty: no file
    QList<QByteArray> environment {}; // "KEY=value" entries; empty: no file
    QString executable {};            // target of the exe link; empty: no link
    QStringList commandLine {};
    uint64_t userTicks = 25; // processor time in clock ticks
    uint64_t systemTicks = 7;
    int64_t writtenBytes = -1; // "write_bytes" of the io file; < 0: no file
};

// Lays out /proc/[pid]/{status,stat,comm,cmdline,cgroup,environ,exe} below a
// folder, in the kernel's formats, and the accounts of its /etc.
class FakeProc {
public:
    explicit FakeProc(const QString& root);

    SystemRoots roots() const { return SystemRoots::under(m_root); }
    QString procPath() const { return m_root + QStringLiteral("/proc"); }

    void add(const FakeProcess& process) const;
    void remove(int32_t pid) const;
    // Another process under a pid that ended: as the kernel does, its entry
    // gets another inode (a file system would hand on the one just freed).
    void replace(const FakeProcess& process) const;
    // Replaces one file of a process (or writes it anew).
    void writeFile(int32_t pid, const QString& file, const QByteArray& contents) const;
    // The machine's uptime (/proc/uptime), against which starts are told young or old.
    void writeUptime(double seconds) const;
    // A file of the same tree's /etc ("passwd", "login.defs").
    void writeEtc(const QString& file, const QByteArray& contents) const;

    // The accounts of a Debian 12 desktop: root and the system accounts
    // (nologin, false), the people "ann" (1000, the user) and "bob" (1001),
    // and nobody.
    static QByteArray debianPasswd();
    // login.defs as Debian ships it, people from UID_MIN 1000.
    static QByteArray debianLoginDefs();

    static QByteArray statusText(const FakeProcess& process);
    static QByteArray statText(const FakeProcess& process);
    // A cgroup v2 line for a unit below the user's manager: "0::/user.slice/…/<unitPath>".
    static QByteArray userUnitCgroup(const QString& unitPath, uint32_t uid = 1000);

private:
    QString m_root;
};

} // namespace sprylo::test
