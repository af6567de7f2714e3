#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace sprylo::test {

// A per-user temporary folder of the test's own, as libpam-tmpdir gives each
// user one: TMPDIR names it (mode 0700) while the object lives, so what the
// test makes in the temporary folder meanwhile (its homes, its trees) lies
// inside, and nothing else the machine keeps there is measured with it.
// Made before the homes it is to hold, it outlives them.
class PrivateTemp {
public:
    PrivateTemp();
    ~PrivateTemp();
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // The temporary folder it lies in, for what must stay outside it.
    QString outside() const { return m_outside; }

private:
    QString m_outside;
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_saved; // TMPDIR as it was, absent when unset
};

} // namespace sprylo::test
