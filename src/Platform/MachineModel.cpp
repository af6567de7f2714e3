/*
 * Puts together the computer's name from short firmware files, trying DMI first and the device
 * tree when DMI gives no product.
 */
#include "Platform/MachineModel.h"

#include <QFile>

namespace sprylo::MachineModel {

namespace {

// One short firmware string; DMI and device-tree values may end in NUL.
QString readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(256);
    // Everything from the first NUL on is dropped, since QByteArray would otherwise carry it into
    // the string.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes).simplified();
}

} // namespace

QString read(const SystemRoots& roots)
{
    const QString dmi = roots.sys + QStringLiteral("/class/dmi/id/");
    const QString vendor = readSmallFile(dmi + QStringLiteral("sys_vendor"));
    const QString product = readSmallFile(dmi + QStringLiteral("product_name"));
    // The product decides: a vendor alone is not returned, and a product without a vendor stands
    // by itself.
    if (!product.isEmpty())
        return vendor.isEmpty() ? product : vendor + QLatin1Char(' ') + product;
    return readSmallFile(roots.sys + QStringLiteral("/firmware/devicetree/base/model"));
}

} // namespace sprylo::MachineModel
