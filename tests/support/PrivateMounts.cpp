#include "PrivateMounts.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sprylo::test {

namespace {

bool g_entered = false;
const char* g_refusal = "this test process could not have mounts of its own";

bool writeFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    return ::close(fd) == 0 && ok;
}

bool makePrivate()
{
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A user namespace makes its process all-powerful over the files of the
// user it maps: a folder a test makes unwritable would be written all the
// same, as no program of that user's can. Only what mounting takes stays in
// force (and the rest can be taken up again); the threads made later start
// with this.
bool keepOnlyMounting()
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective = data[0].permitted & (1u << CAP_SYS_ADMIN);
    for (int i = 1; i < _LINUX_CAPABILITY_U32S_3; ++i)
        data[i].effective = 0;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

bool PrivateMounts::enter()
{
    if (g_entered)
        return true;
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0) {
        g_entered = makePrivate();
        return g_entered;
    }
    // Not root: a user namespace that maps this user to itself grants the
    // right to mount in a mount namespace of its own.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        g_refusal = "mounting is refused here (no user namespaces for this user)";
        return false;
    }
    g_entered = writeFile("/proc/self/setgroups", "deny")
        && writeFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
        && writeFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1") && makePrivate()
        && keepOnlyMounting();
    return g_entered;
}

bool PrivateMounts::available()
{
    return g_entered;
}

const char* PrivateMounts::refusal()
{
    return g_refusal;
}

bool permissionsBind()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/closed";
    if (::mkdir(folder.constData(), 0500) != 0)
        return false;
    const int fd = ::open((folder + "/probe").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int error = fd < 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    ::chmod(folder.constData(), 0700);
    return error == EACCES;
}

ScopedTmpfs::ScopedTmpfs(const char* size)
    : ScopedTmpfs(size, QString())
{
}

ScopedTmpfs::ScopedTmpfs(const char* size, const QString& onto)
    : m_path(onto.isEmpty() ? m_dir.path() : onto)
{
    if (PrivateMounts::available() && m_dir.isValid()) {
        const QByteArray options = QByteArray("size=") + size + ",mode=0755";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.constData()) == 0;
    }
}

ScopedTmpfs::~ScopedTmpfs()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

bool ScopedTmpfs::fill() const
{
    const QByteArray filler = QFile::encodeName(m_path) + "/filler";
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {}
    // Then byte by byte, so that not even a partial block is left.
    while (::write(fd, "x", 1) > 0) {}
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void ScopedTmpfs::unfill() const
{
    ::unlink((QFile::encodeName(m_path) + "/filler").constData());
}

bool ScopedTmpfs::remountReadOnly() const
{
    return ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool ScopedTmpfs::remountWritable() const
{
    return ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_REMOUNT, nullptr) == 0;
}

ScopedBindMount::ScopedBindMount(const QString& folder, const QString& onto)
    : m_onto(onto)
{
    if (PrivateMounts::available())
        m_mounted = ::mount(QFile::encodeName(folder).constData(), QFile::encodeName(onto).constData(), nullptr, MS_BIND, nullptr)
            == 0;
}

ScopedBindMount::~ScopedBindMount()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_onto).constData(), MNT_DETACH);
}

} // namespace sprylo::test
