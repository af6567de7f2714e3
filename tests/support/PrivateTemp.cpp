#include "PrivateTemp.h"

#include <QDir>
#include <QFile>

namespace sprylo::test {

PrivateTemp::PrivateTemp()
    : m_outside(QDir::tempPath())
    , m_saved(qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt)
{
    // QTemporaryDir makes its folder with mode 0700.
    if (m_dir.isValid())
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
}

PrivateTemp::~PrivateTemp()
{
    if (m_saved)
        qputenv("TMPDIR", *m_saved);
    else
        qunsetenv("TMPDIR");
}

} // namespace sprylo::test
