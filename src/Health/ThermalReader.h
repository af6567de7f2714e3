#pragma once

#include <optional>

namespace sprylo {

// The hottest chip temperature in degrees Celsius, absent when no sensor can be read.
class ThermalReader {
public:
    virtual ~ThermalReader() = default;
    virtual std::optional<double> chipTemperature() const;

    static const ThermalReader& shared();
};

} // namespace sprylo
