#include "Platform/PackageSizes.h"

namespace sprylo::PackageSizes {

std::optional<uint64_t> parse(const QByteArray& output)
{
    uint64_t kibibytes = 0;
    for (const QByteArray& line : output.split('\n')) {
        const QByteArray field = line.trimmed();
        if (field.isEmpty())
            continue;
        bool ok = false;
        const qulonglong value = field.toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        kibibytes += value;
    }
    return kibibytes * 1024u;
}

std::optional<uint64_t> installedBytes(const ToolRunner& runner, const std::optional<QString>& adminDir)
{
    QStringList arguments;
    if (adminDir)
        arguments << QStringLiteral("--admindir=") + *adminDir;
    arguments << QStringLiteral("-W") << QStringLiteral("-f=${Installed-Size}\\n");
    const auto output = runner.run(QStringLiteral("/usr/bin/dpkg-query"), arguments, timeout);
    if (!output)
        return std::nullopt;
    return parse(*output);
}

} // namespace sprylo::PackageSizes
