#pragma once
// Camera log encodings to Rec. 709: each maker's published log-to-linear
// decoding, the camera gamut to Rec. 709 matrix, and a display encoding with
// a soft highlight shoulder, baked into one 33-point colour cube per
// encoding (built on first use, kept for the process).
//
// Thread contract: any thread. The cube map has its own lock, held for the
// whole build of a missing cube, so two first requests build one cube.

#include "Engine/Effects/CubeLUT.h"
#include "Engine/Model/GradeSettings.h"

#include <QString>

#include <array>
#include <optional>

namespace CameraLogCurves {

using Triple = std::array<double, 3>;
using Matrix = std::array<double, 9>;  // row-major

inline constexpr std::array<CameraLog, 7> kAll = {
    CameraLog::vlog,  CameraLog::slog3, CameraLog::clog3, CameraLog::logC3,
    CameraLog::logC4, CameraLog::nlog,  CameraLog::dlog};

// "V-Log", "S-Log3", "C-Log3", "LogC3", "LogC4", "N-Log", "D-Log".
QString displayName(CameraLog log);

// A loose name: lower-cased, "-" and " " removed, then matched against the
// raw values and the display names without hyphens. "S LOG 3" and
// "s-log-3" give slog3; "V_Log", "LogC" and "rec709" give none.
std::optional<CameraLog> named(const QString& name);

// One code value (0...1) to scene-linear light (mid grey near 0.18).
double toLinear(CameraLog log, double x);

// The camera gamut's linear RGB to linear Rec. 709 RGB; rows sum to 1.
const Matrix& gamut(CameraLog log);

// Linear Rec. 709 to display-encoded: negatives and NaN to 0, a shoulder
// above 0.75 that approaches 1, then the Rec. 709 transfer. Never above 1.
double display(double v);

// Code values to display-encoded Rec. 709 (not clamped).
Triple convert(CameraLog log, const Triple& code);

// The encoding's cube ("camera:<raw value>", 33 per side, built in),
// built once.
const CubeLUT::LUT& cube(CameraLog log);

// How many cubes have been built in this process.
int cubesBuilt();

}  // namespace CameraLogCurves
