#pragma once

#include <QString>
#include <QTemporaryDir>

namespace sprylo::test {

// File systems mounted for one test process only. A test's main() calls
// PrivateMounts::enter() before any thread exists: the process then has a
// mount namespace of its own (as root, or in a user namespace that maps the
// user to itself where the kernel allows one), so what it mounts is seen by
// it and its children only and vanishes with it. Where neither is allowed
// (some CI machines), the mounts below report that they are not mounted and
// the tests that need them skip with a reason.
namespace PrivateMounts {

bool enter();
bool available();
// Why mounting is not available, for QSKIP.
const char* refusal();

} // namespace PrivateMounts

// Whether this process is held to files' permissions: not as root, where a
// folder with no write bit is written all the same. A test of what a
// refusal does skips where nothing refuses.
bool permissionsBind();

// A small tmpfs mounted on a temporary folder (or on a given folder) for as
// long as the object lives.
class ScopedTmpfs {
public:
    explicit ScopedTmpfs(const char* size);
    ScopedTmpfs(const char* size, const QString& onto);
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_path; }
    // The folder it is mounted on was moved (with the folder holding it).
    void movedTo(const QString& path) { m_path = path; }
    // Fills every free byte with one file ("filler"); false if it could not.
    bool fill() const;
    // Frees the space fill() took.
    void unfill() const;
    bool remountReadOnly() const;
    bool remountWritable() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
};

// A folder bound onto another for as long as the object lives.
class ScopedBindMount {
public:
    ScopedBindMount(const QString& folder, const QString& onto);
    ~ScopedBindMount();
    ScopedBindMount(const ScopedBindMount&) = delete;
    ScopedBindMount& operator=(const ScopedBindMount&) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_onto; }
    // The folder it is bound onto was moved (with the folder holding it).
    void movedTo(const QString& path) { m_onto = path; }

private:
    QString m_onto;
    bool m_mounted = false;
};

} // namespace sprylo::test

// A QtTest main() that gives the test process mounts of its own first,
// before any thread exists.
#define SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestObject)                                                                         \
    int main(int argc, char** argv)                                                                                              \
    {                                                                                                                            \
        sprylo::test::PrivateMounts::enter();                                                                                    \
        QCoreApplication app(argc, argv);                                                                                        \
        TestObject test;                                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                                  \
    }
