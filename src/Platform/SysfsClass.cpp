#include "Platform/SysfsClass.h"

#include "Platform/KernelFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace sprylo::SysfsClass {

QList<Entry> numbered(const QString& classFolder, const QString& prefix)
{
    QList<Entry> entries;
    // Class entries are links to the devices' folders.
    for (const QString& name :
         QDir(classFolder).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        bool isNumber = false;
        const int number = name.mid(prefix.size()).toInt(&isNumber);
        if (isNumber && number >= 0)
            entries << Entry {number, name, QFile::encodeName(classFolder + QLatin1Char('/') + name).toStdString() + '/'};
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    return entries;
}

std::optional<QString> text(const std::string& path)
{
    const auto value = KernelFile::attribute(path);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value->data(), qsizetype(value->size()));
}

} // namespace sprylo::SysfsClass
