#pragma once
// Font files and faces as the font configuration and FreeType see them: the
// members (faces) of a family with their PostScript names, and a check that
// bytes received from outside are a font FreeType can read whole.
//
// Thread contract: any thread (each call opens its own FreeType library;
// the font configuration is thread-safe).

#include <QByteArray>
#include <QList>
#include <QString>

namespace FontFaces {

struct Member {
  QString postScriptName;  // "DejaVuSerif-Bold"
  QString style;           // "Bold"
  int weight = 400;        // the OpenType scale, 1…1000
  bool italic = false;     // slanted or italic
  bool operator==(const Member&) const = default;
};

// Faces of `family` (the family name compared as the font configuration
// does: without regard to case), fonts registered by this process
// included, in the configuration's order.
QList<Member> members(const QString& family);

// True when `bytes` hold a single font (face 0) that FreeType opens and
// whose every glyph loads: a truncated or damaged file fails.
bool isReadableFont(const QByteArray& bytes);

}  // namespace FontFaces
