#include "Platform/Text/VariableFont.h"

#include <QFile>
#include <QHash>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

constexpr int kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Font files read whole, shared by every face opened on them. A handful of
// families are in use at once; the cache is emptied whole past 16 files.
QByteArray fileBytes(const QString& path) {
  static std::mutex lock;
  static auto* files = new QHash<QString, QByteArray>;  // never destroyed: render threads
  {
    std::lock_guard g(lock);
    if (const auto it = files->constFind(path); it != files->constEnd()) return it.value();
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  if (bytes.isEmpty()) return {};
  std::lock_guard g(lock);
  if (files->size() >= 16) files->clear();
  files->insert(path, bytes);
  return bytes;
}

QString tagText(FT_ULong tag) {
  const char c[4] = {char((tag >> 24) & 0xff), char((tag >> 16) & 0xff), char((tag >> 8) & 0xff),
                     char(tag & 0xff)};
  return QString::fromLatin1(c, 4);
}

double fromFixed(FT_Fixed v) { return double(v) / 65536.0; }
FT_Fixed toFixed(double v) { return FT_Fixed(std::lround(v * 65536.0)); }

// Outline decomposition into a path, 26.6 units to pixels, y flipped.
struct PathSink {
  QPainterPath path;
  static QPointF at(const FT_Vector* v) { return {v->x / 64.0, -v->y / 64.0}; }
  static int moveTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<PathSink*>(user);
    if (s->path.elementCount() > 0) s->path.closeSubpath();
    s->path.moveTo(at(to));
    return 0;
  }
  static int lineTo(const FT_Vector* to, void* user) {
    static_cast<PathSink*>(user)->path.lineTo(at(to));
    return 0;
  }
  static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<PathSink*>(user)->path.quadTo(at(control), at(to));
    return 0;
  }
  static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<PathSink*>(user)->path.cubicTo(at(c1), at(c2), at(to));
    return 0;
  }
};

}  // namespace

struct VariableFont::Impl {
  QString file;
  QByteArray bytes;  // FreeType reads the face from here for its lifetime
  double size = 0;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  QList<Axis> axes;
  QMap<QString, double> coordinates;

  ~Impl() {
    if (font) hb_font_destroy(font);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

VariableFont::VariableFont() : d_(std::make_unique<Impl>()) {}
VariableFont::~VariableFont() = default;

std::optional<QString> VariableFont::fileFor(const QString& family, bool italic) {
  if (family.isEmpty()) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return std::nullopt;
  const QByteArray name = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  FcPatternAddBool(pattern, FC_VARIABLE, FcTrue);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  std::optional<QString> file;
  FcChar8* found = nullptr;
  FcChar8* path = nullptr;
  FcBool variable = FcFalse;
  int slant = FC_SLANT_ROMAN;
  if (FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch &&
      FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
      FcPatternGetBool(match, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) {
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    const bool sameFamily = QString::fromUtf8(reinterpret_cast<const char*>(found))
                                .compare(family, Qt::CaseInsensitive) == 0;
    // A variable face answers for every slant its axes can reach; an
    // upright request takes only an upright file.
    if (sameFamily && (italic || slant == FC_SLANT_ROMAN))
      file = QString::fromUtf8(reinterpret_cast<const char*>(path));
  }
  FcPatternDestroy(match);
  return file;
}

std::unique_ptr<VariableFont> VariableFont::open(const QString& file, double pixelSize,
                                                 const QMap<QString, double>& coordinates) {
  if (!(pixelSize > 0) || !std::isfinite(pixelSize) || pixelSize > 100000) return nullptr;
  std::unique_ptr<VariableFont> out(new VariableFont);
  Impl& d = *out->d_;
  d.file = file;
  d.size = pixelSize;
  d.bytes = fileBytes(file);
  if (d.bytes.isEmpty()) return nullptr;
  if (FT_Init_FreeType(&d.library) != 0) return nullptr;
  if (FT_New_Memory_Face(d.library, reinterpret_cast<const FT_Byte*>(d.bytes.constData()),
                         FT_Long(d.bytes.size()), 0, &d.face) != 0)
    return nullptr;
  if (!FT_HAS_MULTIPLE_MASTERS(d.face) || !FT_IS_SCALABLE(d.face)) return nullptr;
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(d.face, &mm) != 0 || !mm) return nullptr;
  std::vector<FT_Fixed> coords(mm->num_axis);
  for (FT_UInt i = 0; i < mm->num_axis; ++i) {
    const FT_Var_Axis& a = mm->axis[i];
    Axis axis{tagText(a.tag), fromFixed(a.minimum), fromFixed(a.def), fromFixed(a.maximum)};
    double v = axis.defaultValue;
    if (const auto it = coordinates.constFind(axis.tag); it != coordinates.constEnd())
      if (std::isfinite(it.value())) v = std::clamp(it.value(), axis.minimum, axis.maximum);
    coords[i] = toFixed(v);
    d.axes.append(axis);
    d.coordinates.insert(axis.tag, v);
  }
  FT_Done_MM_Var(d.library, mm);
  if (d.axes.isEmpty()) return nullptr;
  if (FT_Set_Var_Design_Coordinates(d.face, FT_UInt(coords.size()), coords.data()) != 0)
    return nullptr;
  if (FT_Set_Char_Size(d.face, 0, FT_F26Dot6(std::lround(pixelSize * 64)), 72, 72) != 0)
    return nullptr;
  d.font = hb_ft_font_create_referenced(d.face);
  if (!d.font) return nullptr;
  hb_ft_font_set_load_flags(d.font, kLoadFlags);
  // The HarfBuzz font takes the face's coordinates and scale.
  hb_ft_font_changed(d.font);
  return out;
}

QString VariableFont::file() const { return d_->file; }
double VariableFont::pixelSize() const { return d_->size; }
QList<VariableFont::Axis> VariableFont::axes() const { return d_->axes; }
QMap<QString, double> VariableFont::coordinates() const { return d_->coordinates; }

bool VariableFont::hasAxis(const QString& tag) const {
  return std::any_of(d_->axes.begin(), d_->axes.end(), [&](const Axis& a) { return a.tag == tag; });
}

VariableFont::Metrics VariableFont::metrics() const {
  const FT_Size_Metrics& m = d_->face->size->metrics;
  // The scaled values of the size object follow the variation (the
  // font's MVAR table), at 1/64 pixel.
  Metrics out;
  out.ascent = m.ascender / 64.0;
  out.descent = -m.descender / 64.0;
  out.leading = std::max(0.0, m.height / 64.0 - out.ascent - out.descent);
  return out;
}

QList<VariableFont::Glyph> VariableFont::shape(const QString& text, double letterSpacing) const {
  QList<Glyph> glyphs;
  if (text.isEmpty()) return glyphs;
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.utf16()), int(text.size()), 0,
                      int(text.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(d_->font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  glyphs.reserve(count);
  double penX = 0;
  double penY = 0;
  for (unsigned i = 0; i < count; ++i) {
    Glyph g;
    g.index = info[i].codepoint;
    g.cluster = int(info[i].cluster);
    g.position = QPointF(penX + pos[i].x_offset / 64.0, penY - pos[i].y_offset / 64.0);
    g.advance = pos[i].x_advance / 64.0;
    const bool lastOfCluster = i + 1 == count || info[i + 1].cluster != info[i].cluster;
    if (lastOfCluster) g.advance += letterSpacing;
    penX += g.advance;
    penY -= pos[i].y_advance / 64.0;
    glyphs.append(g);
  }
  hb_buffer_destroy(buffer);
  return glyphs;
}

QPainterPath VariableFont::outline(quint32 index) const {
  PathSink sink;
  sink.path.setFillRule(Qt::WindingFill);
  if (FT_Load_Glyph(d_->face, index, kLoadFlags) != 0) return sink.path;
  FT_GlyphSlot slot = d_->face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return sink.path;
  FT_Outline_Funcs funcs{};
  funcs.move_to = &PathSink::moveTo;
  funcs.line_to = &PathSink::lineTo;
  funcs.conic_to = &PathSink::conicTo;
  funcs.cubic_to = &PathSink::cubicTo;
  if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) != 0) return QPainterPath();
  if (sink.path.elementCount() > 0) sink.path.closeSubpath();
  return sink.path;
}
