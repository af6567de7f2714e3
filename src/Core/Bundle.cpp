/*
 * Settles the version text and desktop identifier: a version set on the application object wins
 * over the one compiled in.
 */
#include "Core/Bundle.h"

#include <QCoreApplication>

namespace sprylo::Bundle {

QString shortVersion()
{
    QString declared = QCoreApplication::applicationVersion();
#ifdef SPRYLO_VERSION
    if (declared.isEmpty())
        declared = QStringLiteral(SPRYLO_VERSION);
#endif
    return shortVersion(declared.isEmpty() ? QVariant() : QVariant(declared));
}

QString identifier()
{
    return QStringLiteral("com.meridelkasto.sprylo");
}

QString shortVersion(const QVariant& declared)
{
    // The type must be a string already; a number is not converted and reads as "development".
    if (declared.typeId() == QMetaType::QString && !declared.toString().isEmpty())
        return declared.toString();
    return QStringLiteral("development");
}

} // namespace sprylo::Bundle
