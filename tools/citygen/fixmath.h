#pragma once
// Arithmetic the output depends on, kept free of the platform's libm: sine and cosine by series,
// coordinates as whole numbers of 1e-8, and the decimal forms the tables are written in.

#include <cstdint>
#include <string>

namespace citygen {

inline constexpr double kPi = 3.14159265358979323846;
// Coordinates are stored as whole numbers of this unit: 8 decimals, as the data's own.
inline constexpr double kUnit = 1e-8;

double sinSeries(double radians);
double cosSeries(double radians);
inline double tenthsToRadians(int tenths) { return tenths * kPi / 1800.0; }

// Nearest whole number of 1e-8 units (halves away from zero).
std::int64_t toFixed(double value);
inline double fromFixed(std::int64_t value) { return static_cast<double>(value) * kUnit; }

// "12.3456789", "-0.0004", "3": at most 8 decimals, no trailing zeros.
std::string fixedText(std::int64_t value);
// The shortest text that reads back as the same double.
std::string doubleText(double value);
// An angle in tenths of a degree as radians, 15 significant digits ("0.200712863979348").
std::string angleText(int tenths);

}  // namespace citygen
