#include "Health/ThermalReader.h"

namespace sprylo {

std::optional<double> ThermalReader::chipTemperature() const
{
    // Sensors are read by the health subsystem; until then there is no figure.
    return std::nullopt;
}

const ThermalReader& ThermalReader::shared()
{
    static const ThermalReader reader;
    return reader;
}

} // namespace sprylo
