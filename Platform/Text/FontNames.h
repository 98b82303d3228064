#pragma once
// Installed faces looked up by a face's own name, through the font
// configuration: a full name ("Inter Bold Italic") or a PostScript name
// ("Inter-BoldItalic"), for callers that were given one where a family was
// expected.
//
// Thread contract: any thread (the font configuration is thread-safe).

#include <QString>

#include <optional>

namespace FontNames {

struct Face {
  QString family;
  int weight = 400;  // 1…1000, the OpenType scale (400 regular, 700 bold)
  bool italic = false;
};

// The face whose full or PostScript name is `name` (compared without regard
// to case), or nothing.
std::optional<Face> faceNamed(const QString& name);

}  // namespace FontNames
