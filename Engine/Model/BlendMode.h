#pragma once
// How a video clip's picture combines with the tracks below it.

#include <QList>
#include <QString>

#include <optional>

enum class BlendMode { normal, screen, multiply, overlay, softLight, add };

// The six cases in declaration order (what pickers offer).
const QList<BlendMode>& allBlendModes();
QString blendModeRawValue(BlendMode mode);
// Exact match of the six raw strings, else nullopt.
std::optional<BlendMode> blendModeFromRawValue(const QString& raw);
