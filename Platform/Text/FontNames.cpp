#include "Platform/Text/FontNames.h"

#include <fontconfig/fontconfig.h>

namespace FontNames {
namespace {

std::optional<Face> firstOf(const char* object, const QByteArray& name) {
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
  if (!pattern || !objects) {
    if (pattern) FcPatternDestroy(pattern);
    if (objects) FcObjectSetDestroy(objects);
    return std::nullopt;
  }
  FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name.constData()));
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcPatternDestroy(pattern);
  FcObjectSetDestroy(objects);
  if (!set) return std::nullopt;
  std::optional<Face> out;
  if (set->nfont > 0) {
    FcPattern* p = set->fonts[0];
    FcChar8* family = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &family) == FcResultMatch) {
      Face face;
      face.family = QString::fromUtf8(reinterpret_cast<const char*>(family));
      int weight = FC_WEIGHT_REGULAR;
      int slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      face.weight = FcWeightToOpenType(weight);
      face.italic = slant != FC_SLANT_ROMAN;
      out = face;
    }
  }
  FcFontSetDestroy(set);
  return out;
}

}  // namespace

std::optional<Face> faceNamed(const QString& name) {
  if (name.trimmed().isEmpty()) return std::nullopt;
  const QByteArray utf8 = name.toUtf8();
  if (std::optional<Face> f = firstOf(FC_FULLNAME, utf8)) return f;
  return firstOf(FC_POSTSCRIPT_NAME, utf8);
}

}  // namespace FontNames
