#include "Engine/MotionRenderer/TextLayout.h"

#include "Platform/Image/HexColor.h"
#include "Platform/Text/FontNames.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace MotionRenderer {

struct LaidOutText::Shaping {
  // Qt's path: the layout whose lines are `lines`, in the same order.
  std::shared_ptr<QTextLayout> qt;
  // The variable path: per line, its glyphs (positions from the line's pen
  // start on its baseline, clusters as indexes of the whole text) and the
  // caret x of every index of the line (length + 1 values).
  QList<QList<VariableFont::Glyph>> glyphs;
  QList<QList<double>> carets;
  mutable QHash<quint32, QPainterPath> outlines;
};

namespace {

using Shaping = LaidOutText::Shaping;

constexpr double kMinimumFittedSize = 8;
constexpr int kFitPasses = 4;
const QChar kLineBreak = QChar::LineSeparator;

double nonNegative(double v) { return v > 0 ? v : 0.0; }  // NaN gives 0

// A 72 dpi device: fonts laid out for it have their point size in pixels.
const QPaintDevice* pointDevice() {
  static const QImage* device = [] {
    auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    image->setDotsPerMeterX(2835);  // 72.009 dpi, which Qt rounds to 72
    image->setDotsPerMeterY(2835);
    return image;
  }();
  return device;
}

QString defaultFamily() {
  static const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  return family;
}

// The variable face of each family and slant, looked up once: the font
// configuration's match costs more than a layout.
struct VariableFiles {
  std::mutex lock;
  QHash<QString, std::optional<QString>> files;
};
VariableFiles& variableFiles() {
  static auto* files = new VariableFiles;  // never destroyed: render threads
  return *files;
}

std::optional<QString> variableFile(const QString& family, bool italic) {
  const QString key = family.toLower() + (italic ? QStringLiteral("|i") : QStringLiteral("|-"));
  VariableFiles& c = variableFiles();
  {
    std::lock_guard g(c.lock);
    if (const auto it = c.files.constFind(key); it != c.files.constEnd()) return it.value();
  }
  std::optional<QString> file = VariableFont::fileFor(family, italic);
  std::lock_guard g(c.lock);
  if (c.files.size() >= 256) c.files.clear();
  c.files.insert(key, file);
  return file;
}

QString tagText(quint32 tag) {
  const char c[4] = {char(tag >> 24), char((tag >> 16) & 0xff), char((tag >> 8) & 0xff),
                     char(tag & 0xff)};
  return QString::fromLatin1(c, 4);
}

// Line metrics of a font: ascent + descent + leading and their parts.
struct LineMetrics {
  double ascent = 0;
  double descent = 0;
  double leading = 0;
  double height() const { return ascent + descent + leading; }
};

LineMetrics lineMetrics(const ResolvedFont& font) {
  if (font.variable) {
    const VariableFont::Metrics m = font.variable->metrics();
    return {m.ascent, m.descent, m.leading};
  }
  const QFontMetricsF fm(font.font, pointDevice());
  return {fm.ascent(), fm.descent(), nonNegative(fm.leading())};
}

// Caret x of every index 0…n of `text` from its shaped glyphs (left to
// right): a character inside a cluster takes its cluster's start.
QList<double> caretsOf(const QList<VariableFont::Glyph>& glyphs, int n, int firstCluster) {
  QList<double> x(n + 1, std::numeric_limits<double>::quiet_NaN());
  double pen = 0;
  for (const VariableFont::Glyph& g : glyphs) {
    const int c = g.cluster - firstCluster;
    if (c >= 0 && c < n && std::isnan(x[c])) x[c] = pen;
    pen += g.advance;
  }
  x[n] = pen;
  double last = 0;
  for (int i = 0; i < n; ++i) {
    if (std::isnan(x[i])) x[i] = last;
    last = x[i];
  }
  return x;
}

// Lines, bands and widths of a layout before alignment.
struct Typeset {
  QList<LaidOutLine> lines;
  std::shared_ptr<Shaping> shaping;
  double width = 0;
  double height = 0;
  double lineHeight = 0;
};

// Qt's path. `wrap` is the line width, or infinity for one unbroken line
// per paragraph.
Typeset typesetQt(const ResolvedFont& font, const QString& text, double wrap, double tracking,
                  double multiple) {
  Typeset out;
  QFont f = font.font;
  if (tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  QString t = text;
  t.replace(QChar(u'\n'), kLineBreak);
  auto layout = std::make_shared<QTextLayout>(t, f, pointDevice());
  QTextOption option;
  option.setWrapMode(std::isinf(wrap) ? QTextOption::NoWrap : QTextOption::WordWrap);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setUseDesignMetrics(true);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  const LineMetrics m = lineMetrics(font);
  out.lineHeight = m.height();
  const double band = out.lineHeight * multiple;
  const double lineWidth = std::isinf(wrap) ? 1e6 : std::max(wrap, 1.0);
  double top = 0;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(lineWidth);
    LaidOutLine l;
    l.start = line.textStart();
    l.length = line.textLength();
    l.band = QRectF(0, top, 0, band);
    l.baseline = top + band - m.descent - m.leading;
    l.width = line.naturalTextWidth();
    line.setPosition(QPointF(0, l.baseline - line.ascent()));
    out.lines.append(l);
    out.width = std::max(out.width, l.width);
    top += band;
  }
  layout->endLayout();
  out.height = top;
  out.shaping = std::make_shared<Shaping>();
  out.shaping->qt = std::move(layout);
  return out;
}

// The variable path: paragraphs at "\n", each broken greedily at the line
// break opportunities of the Unicode rules, a word wider than the line
// standing alone on its own line.
Typeset typesetVariable(const ResolvedFont& font, const QString& text, double wrap, double tracking,
                        double multiple) {
  Typeset out;
  const VariableFont& vf = *font.variable;
  const VariableFont::Metrics vm = vf.metrics();
  out.lineHeight = vm.ascent + vm.descent + vm.leading;
  const double band = out.lineHeight * multiple;
  out.shaping = std::make_shared<Shaping>();
  Shaping& s = *out.shaping;
  double top = 0;
  auto addLine = [&](int start, int end, int length) {
    const QString part = text.mid(start, end - start);
    QList<VariableFont::Glyph> glyphs = vf.shape(part, tracking);
    for (VariableFont::Glyph& g : glyphs) g.cluster += start;
    QList<double> carets = caretsOf(glyphs, int(part.size()), start);
    int inkEnd = int(part.size());
    while (inkEnd > 0 && part.at(inkEnd - 1).isSpace()) --inkEnd;
    LaidOutLine l;
    l.start = start;
    l.length = length;
    l.band = QRectF(0, top, 0, band);
    l.baseline = top + band - vm.descent - vm.leading;
    l.width = carets[inkEnd];
    carets.resize(length + 1, carets.last());
    out.lines.append(l);
    s.glyphs.append(glyphs);
    s.carets.append(carets);
    out.width = std::max(out.width, l.width);
    top += band;
  };
  int p = 0;
  const int n = int(text.size());
  while (p <= n) {
    int e = int(text.indexOf(QChar(u'\n'), p));
    const bool broken = e >= 0;
    if (!broken) e = n;
    if (p == n && !broken && p > 0) break;  // no empty line after a final break
    const QString paragraph = text.mid(p, e - p);
    const int extra = broken ? 1 : 0;  // the break belongs to the paragraph's last line
    if (paragraph.isEmpty() || std::isinf(wrap)) {
      addLine(p, e, e - p + extra);
    } else {
      const QList<double> x = caretsOf(vf.shape(paragraph, tracking), int(paragraph.size()), 0);
      QList<int> breaks;
      QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
      for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary())
        breaks.append(int(b));
      if (breaks.isEmpty() || breaks.last() != paragraph.size())
        breaks.append(int(paragraph.size()));
      int start = 0;
      while (start < paragraph.size()) {
        int chosen = -1;
        for (int b : breaks) {
          if (b <= start) continue;
          int inkEnd = b;
          while (inkEnd > start && paragraph.at(inkEnd - 1).isSpace()) --inkEnd;
          if (chosen >= 0 && x[inkEnd] - x[start] > wrap) break;
          chosen = b;
        }
        const bool last = chosen >= paragraph.size();
        addLine(p + start, p + chosen, chosen - start + (last ? extra : 0));
        start = chosen;
      }
    }
    p = e + 1;
    if (!broken) break;
  }
  out.height = top;
  return out;
}

Typeset typeset(const ResolvedFont& font, const QString& text, double wrap, double tracking,
                double multiple) {
  return font.variable ? typesetVariable(font, text, wrap, tracking, multiple)
                       : typesetQt(font, text, wrap, tracking, multiple);
}

// Lines placed across the text painter's inner width.
void align(LaidOutText& laid, const QString& alignment) {
  const double w = laid.alignWidth();
  for (int i = 0; i < laid.lines.size(); ++i) {
    LaidOutLine& l = laid.lines[i];
    if (alignment == u"left")
      l.left = 0;
    else if (alignment == u"right")
      l.left = w - l.width;
    else
      l.left = (w - l.width) / 2;
    l.band.setWidth(w);
    if (laid.shaping && laid.shaping->qt) {
      QTextLine line = laid.shaping->qt->lineAt(i);
      line.setPosition(QPointF(l.left, line.position().y()));
    }
  }
}

// The karaoke range of word `index`: words 0…index found one after the
// other in `text`, literally, each search starting where the previous
// match ended; nothing when one is missing.
std::optional<std::pair<int, int>> karaokeRange(const MotionLayer& layer, const QString& text,
                                                int index) {
  if (!layer.words || index < 0 || layer.words->size() <= index) return std::nullopt;
  qsizetype from = 0;
  for (int k = 0; k <= index; ++k) {
    QString word = layer.words->at(k).text;
    if (layer.uppercase) word = word.toUpper();
    const qsizetype at = text.indexOf(word, from, Qt::CaseSensitive);
    if (at < 0) return std::nullopt;
    if (k == index) return std::make_pair(int(at), int(word.size()));
    from = at + word.size();
  }
  return std::nullopt;
}

struct BuildInput {
  const MotionLayer* layer = nullptr;
  QString text;
  QColor colour;
  std::optional<int> word;
  double px = 1;
  double wrap = 0;
};

LaidOutText build(const BuildInput& in, double size) {
  const MotionLayer& layer = *in.layer;
  LaidOutText laid;
  laid.text = in.text;
  laid.fontSize = size;
  laid.colour = in.colour;
  laid.font = resolvedFont(layer.fontName, layer.fontWeight, layer.italic, size, layer.fontAxes);
  const double multiple =
      std::abs(layer.lineSpacingRel - 1) > 0.01 ? std::clamp(layer.lineSpacingRel, 0.6, 3.0) : 1.0;
  const double tracking =
      layer.tracking != 0 && std::isfinite(layer.tracking) ? layer.tracking * size : 0.0;
  if (layer.strokeColorHex && layer.strokeWidth > 0)
    if (const std::optional<QColor> c = colorFromHex(*layer.strokeColorHex))
      laid.stroke = TextStroke{*c, layer.strokeWidth / 100 * size};
  if (layer.shadowColorHex && layer.shadowOpacity > 0.001)
    if (std::optional<QColor> c = colorFromHex(*layer.shadowColorHex)) {
      c->setAlphaF(float(std::min(layer.shadowOpacity, 1.0)));
      laid.shadow = TextShadow{*c, nonNegative(layer.shadowRadius) * in.px,
                               QPointF(layer.shadowX * in.px, layer.shadowY * in.px)};
    }
  if (in.word) {
    const std::optional<QColor> c =
        colorFromHex(layer.karaokeColorHex.value_or(QStringLiteral("#A8C152")));
    if (c)
      if (const auto range = karaokeRange(layer, in.text, *in.word)) {
        laid.highlight = range;
        laid.highlightColour = *c;
      }
  }
  Typeset t = typeset(laid.font, in.text, in.wrap, tracking, multiple);
  laid.lines = std::move(t.lines);
  laid.shaping = std::move(t.shaping);
  laid.lineHeight = t.lineHeight;
  laid.bounds = QRectF(0, 0, t.width, t.height);
  return laid;
}

}  // namespace

QFont::Weight fontWeight(const QString& name) {
  const QString n = name.toLower();
  if (n == u"thin") return QFont::Thin;
  if (n == u"light") return QFont::Light;
  if (n == u"regular") return QFont::Normal;
  if (n == u"medium") return QFont::Medium;
  if (n == u"semibold") return QFont::DemiBold;
  if (n == u"bold") return QFont::Bold;
  if (n == u"heavy") return QFont::ExtraBold;
  if (n == u"black") return QFont::Black;
  return QFont::DemiBold;
}

QMap<quint32, double> variationEntries(const std::optional<QMap<QString, double>>& axes) {
  QMap<quint32, double> out;
  if (!axes) return out;
  for (auto it = axes->constBegin(); it != axes->constEnd(); ++it) {
    const QByteArray key = it.key().toUtf8();
    if (key.size() != 4) continue;
    const auto b = [&](int i) { return quint32(quint8(key.at(i))); };
    out.insert((b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3), it.value());
  }
  return out;
}

namespace {

// Whether `name` is an installed family. Layers are laid out on the
// compositor's threads at once, and the font database's alias lookup is not
// safe to run from two threads together: the lookups take turns, and a
// family found once is remembered (one missing now may be installed later,
// so a miss is asked again).
bool hasFamily(const QString& name) {
  static std::mutex lock;
  static QSet<QString> found;
  std::lock_guard guard(lock);
  if (found.contains(name)) return true;
  if (!QFontDatabase::hasFamily(name)) return false;
  found.insert(name);
  return true;
}

}  // namespace

ResolvedFont resolvedFont(const std::optional<QString>& name, const QString& weight, bool italic,
                          double size, const std::optional<QMap<QString, double>>& axes) {
  const QFont::Weight w = fontWeight(weight);
  ResolvedFont out;
  out.size = size;
  int wght = w;
  bool slanted = italic;
  QString family = defaultFamily();
  if (name && !name->isEmpty()) {
    if (hasFamily(*name)) {
      family = *name;
    } else if (const std::optional<FontNames::Face> face = FontNames::faceNamed(*name)) {
      family = face->family;
      wght = std::clamp(face->weight, 1, 1000);
      slanted = italic || face->italic;
    }
  }
  QFont f(family);
  f.setWeight(QFont::Weight(wght));
  f.setItalic(slanted);
  f.setPointSizeF(std::max(size, 0.01));  // the layout device makes points pixels
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferOutline);
  out.font = f;

  const QMap<quint32, double> entries = variationEntries(axes);
  if (entries.isEmpty()) return out;
  const std::optional<QString> file = variableFile(family, slanted);
  if (!file) return out;
  QMap<QString, double> coordinates;
  for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
    coordinates.insert(tagText(it.key()), it.value());
  if (!coordinates.contains(QStringLiteral("wght")))
    coordinates.insert(QStringLiteral("wght"), wght);
  std::shared_ptr<VariableFont> vf = VariableFont::open(*file, size, coordinates);
  if (!vf) return out;
  for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
    if (vf->hasAxis(tagText(it.key()))) {
      out.variable = std::move(vf);
      break;
    }
  return out;
}

double LaidOutText::alignWidth() const { return std::ceil(bounds.width()) + 2; }

double LaidOutText::caretX(int line, int index) const {
  if (line < 0 || line >= lines.size() || !shaping) return 0;
  const LaidOutLine& l = lines.at(line);
  if (shaping->qt) return shaping->qt->lineAt(line).cursorToX(index);
  const QList<double>& c = shaping->carets.at(line);
  const int i = std::clamp(index - l.start, 0, int(c.size()) - 1);
  return l.left + c.at(i);
}

QPainterPath LaidOutText::outline(int from, int length) const {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  if (!shaping || length <= 0) return path;
  if (shaping->qt) {
    for (const QGlyphRun& run : shaping->qt->glyphRuns(from, length)) {
      const QRawFont raw = run.rawFont();
      const QList<quint32> indexes = run.glyphIndexes();
      const QList<QPointF> positions = run.positions();
      for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
        path.addPath(raw.pathForGlyph(indexes.at(i)).translated(positions.at(i)));
    }
    return path;
  }
  const int to = from + length;
  for (int li = 0; li < lines.size(); ++li) {
    const LaidOutLine& l = lines.at(li);
    if (l.start >= to || l.start + l.length <= from) continue;
    for (const VariableFont::Glyph& g : shaping->glyphs.at(li)) {
      if (g.cluster < from || g.cluster >= to) continue;
      auto it = shaping->outlines.constFind(g.index);
      if (it == shaping->outlines.constEnd())
        it = shaping->outlines.insert(g.index, font.variable->outline(g.index));
      path.addPath(it.value().translated(l.left + g.position.x(), l.baseline + g.position.y()));
    }
  }
  return path;
}

std::optional<LaidOutText> layoutText(const MotionLayer& layer, QSizeF canvas,
                                      std::optional<int> activeWordIndex) {
  if (!layer.text || layer.text->isEmpty()) return std::nullopt;
  const double W = canvas.width();
  const double H = canvas.height();
  const double requested = layer.sizeRel * H;
  if (!(requested > 0) || !std::isfinite(requested) || !(W > 0)) return std::nullopt;
  BuildInput in;
  in.layer = &layer;
  in.text = layer.uppercase ? layer.text->toUpper() : *layer.text;
  in.colour = colorFromHex(layer.colorHex).value_or(QColor(Qt::white));
  in.word = activeWordIndex;
  in.px = H / 1080;
  const double maxWidthRel = layer.maxWidthRel >= 0.15 ? std::min(layer.maxWidthRel, 1.0) : 0.15;
  const double maxWidth = maxWidthRel * W;
  const double maxHeight = 0.92 * H;
  in.wrap = maxWidth;

  double size = requested;
  LaidOutText laid = build(in, size);
  const auto overflows = [&](const LaidOutText& l) {
    return l.bounds.width() > maxWidth + 0.5 || l.bounds.height() > maxHeight;
  };
  for (int pass = 0; pass < kFitPasses && overflows(laid); ++pass) {
    const double w = laid.bounds.width();
    const double h = laid.bounds.height();
    size =
        std::max(kMinimumFittedSize,
                 size * std::min(maxHeight / std::max(1.0, h), maxWidth / std::max(1.0, w)) * 0.98);
    laid = build(in, size);
    if (size <= kMinimumFittedSize) break;
  }
  const double w = laid.bounds.width();
  const double h = laid.bounds.height();
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  const double lineHeight = laid.lineHeight > 0 ? laid.lineHeight : 1.2 * size;
  laid.metrics.widthFrac = w / W;
  laid.metrics.heightFrac = h / H;
  laid.metrics.lines = std::max(1, int(std::round(h / std::max(1.0, lineHeight))));
  laid.metrics.fittedFontSize = size;
  laid.metrics.requestedFontSize = requested;
  align(laid, layer.alignment);
  return laid;
}

std::optional<LaidOutText> layoutLine(const ResolvedFont& font, const QString& text,
                                      double tracking, const QColor& colour) {
  if (text.isEmpty()) return std::nullopt;
  LaidOutText laid;
  laid.text = text;
  laid.fontSize = font.size;
  laid.colour = colour;
  laid.font = font;
  Typeset t = typeset(font, text, std::numeric_limits<double>::infinity(), tracking, 1);
  laid.lines = std::move(t.lines);
  laid.shaping = std::move(t.shaping);
  laid.lineHeight = t.lineHeight;
  laid.bounds = QRectF(0, 0, t.width, t.height);
  laid.metrics.lines = int(laid.lines.size());
  laid.metrics.fittedFontSize = font.size;
  laid.metrics.requestedFontSize = font.size;
  align(laid, QStringLiteral("left"));
  return laid;
}

void forgetFontFiles() {
  VariableFiles& c = variableFiles();
  std::lock_guard g(c.lock);
  c.files.clear();
}

std::optional<TextMetrics> textMetrics(const MotionLayer& layer, QSizeF canvas) {
  const std::optional<LaidOutText> laid = layoutText(layer, canvas, std::nullopt);
  if (!laid) return std::nullopt;
  return laid->metrics;
}

}  // namespace MotionRenderer
