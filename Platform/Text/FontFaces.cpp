#include "Platform/Text/FontFaces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace FontFaces {

QList<Member> members(const QString& family) {
  QList<Member> out;
  if (family.isEmpty()) return out;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects =
      FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_STYLE, FC_WEIGHT, FC_SLANT, nullptr);
  if (!pattern || !objects) {
    if (pattern) FcPatternDestroy(pattern);
    if (objects) FcObjectSetDestroy(objects);
    return out;
  }
  const QByteArray name = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcPatternDestroy(pattern);
  FcObjectSetDestroy(objects);
  if (!set) return out;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8* postScript = nullptr;
    FcChar8* style = nullptr;
    Member m;
    if (FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &postScript) == FcResultMatch)
      m.postScriptName = QString::fromUtf8(reinterpret_cast<const char*>(postScript));
    if (FcPatternGetString(p, FC_STYLE, 0, &style) == FcResultMatch)
      m.style = QString::fromUtf8(reinterpret_cast<const char*>(style));
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    // A variable face lists a weight range; its first value stands for it.
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    m.weight = FcWeightToOpenType(weight);
    m.italic = slant != FC_SLANT_ROMAN;
    if (!out.contains(m)) out.append(m);
  }
  FcFontSetDestroy(set);
  return out;
}

bool isReadableFont(const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  bool ok = false;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.constData()),
                         FT_Long(bytes.size()), 0, &face) == 0) {
    ok = face->num_glyphs > 0 && (face->face_flags & FT_FACE_FLAG_SCALABLE);
    for (FT_Long g = 0; ok && g < face->num_glyphs; ++g)
      ok = FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return ok;
}

}  // namespace FontFaces
