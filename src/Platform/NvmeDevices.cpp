#include "Platform/NvmeDevices.h"

#include "Platform/KernelFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace sprylo::NvmeDevices {

QList<NvmeController> read(const SystemRoots& roots)
{
    static const QRegularExpression controllerName(QStringLiteral("^nvme(\\d+)$"));
    const QString base = roots.sys + QStringLiteral("/class/nvme");
    QList<std::pair<int, NvmeController>> found;
    for (const QString& entry : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QRegularExpressionMatch match = controllerName.match(entry);
        if (!match.hasMatch())
            continue;
        const std::string at = QFile::encodeName(base + QLatin1Char('/') + entry).toStdString() + '/';
        NvmeController controller;
        controller.name = entry;
        controller.model = QString::fromStdString(KernelFile::attribute(at + "model").value_or(std::string()));
        controller.serial = QString::fromStdString(KernelFile::attribute(at + "serial").value_or(std::string()));
        controller.devicePath = roots.dev + QLatin1Char('/') + entry;
        found.append({match.captured(1).toInt(), controller});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<NvmeController> controllers;
    for (const auto& [number, controller] : std::as_const(found))
        controllers << controller;
    return controllers;
}

} // namespace sprylo::NvmeDevices
