#pragma once
// A font file drawn at chosen variation-axis coordinates: a FreeType face
// set to design coordinates (FT_Set_Var_Design_Coordinates), shaped by
// HarfBuzz over that face, and glyph outlines read from FreeType as
// QPainterPaths. Qt's own text layout has no axis settings; the renderer
// uses this for text whose layer names axes the font has.
//
// Units: pixels of a 1:1 bitmap (one point per pixel), y pointing down,
// the origin of a shaped line or an outline on the baseline at the pen's
// start. Advances and outlines are unhinted.
//
// No FreeType or HarfBuzz header leaves this file pair.
//
// Thread contract: open() and fileFor() on any thread (the file bytes are
// shared through a small process-wide cache under its own mutex); one
// opened font is used by one thread at a time.

#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class VariableFont {
 public:
  struct Axis {
    QString tag;  // four characters, "wght"
    double minimum = 0;
    double defaultValue = 0;
    double maximum = 0;
    bool operator==(const Axis&) const = default;
  };

  // One shaped glyph: `position` is its drawing origin (pen position plus
  // the shaper's offset), `cluster` the UTF-16 index of the first
  // character it belongs to.
  struct Glyph {
    quint32 index = 0;
    int cluster = 0;
    QPointF position;
    double advance = 0;
  };

  struct Metrics {
    double ascent = 0;   // above the baseline, positive
    double descent = 0;  // below the baseline, positive
    double leading = 0;  // the line gap
  };

  ~VariableFont();
  VariableFont(const VariableFont&) = delete;
  VariableFont& operator=(const VariableFont&) = delete;

  // The file of `family`'s face with variation axes, upright or italic, as
  // the font configuration knows it; nothing when the family (compared
  // without regard to case) has none.
  static std::optional<QString> fileFor(const QString& family, bool italic);

  // Face 0 of `file` at `pixelSize` with the design coordinates
  // `coordinates` (tag → value, each clamped to its axis' range); tags the
  // font lacks are ignored, axes not named keep their defaults. Nothing
  // when the file cannot be read, is not a font, has no variation axes, or
  // the size is not a positive finite number.
  static std::unique_ptr<VariableFont> open(const QString& file, double pixelSize,
                                            const QMap<QString, double>& coordinates);

  QString file() const;
  double pixelSize() const;
  QList<Axis> axes() const;
  // The coordinate of every axis as set (defaults included).
  QMap<QString, double> coordinates() const;
  // Whether the font has an axis of `tag`.
  bool hasAxis(const QString& tag) const;
  Metrics metrics() const;

  // `text` shaped on one line; `letterSpacing` pixels are added after the
  // last glyph of every cluster.
  QList<Glyph> shape(const QString& text, double letterSpacing = 0) const;
  // The outline of glyph `index`, origin on the baseline.
  QPainterPath outline(quint32 index) const;

 private:
  VariableFont();
  struct Impl;
  std::unique_ptr<Impl> d_;
};
