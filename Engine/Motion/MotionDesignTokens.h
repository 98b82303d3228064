#pragma once
// The small design vocabulary an agent-written motion document may use in
// place of values: "@" followed by a token name ("@type.title", "@dur.hit",
// "@space.4"). `resolve` replaces every token string of a raw JSON document
// before it is decoded, so the decoder only sees numbers and colour texts.
//
// Units: type sizes, radii, the margin and spacing are fractions of the
// frame height (the unit of a layer's `sizeRel`; one spacing step is 1/270);
// durations are seconds. The frame height is used only to tell the reader of
// the summary sheet how many pixels one spacing step is.
//
// A plain value; every read is pure and safe on any thread.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

struct DesignTokens {
  struct Entry {
    const char* name;
    double value;
  };

  // Text sizes as fractions of the frame height, smallest first.
  static const std::array<Entry, 7> typeScale;
  static const std::array<Entry, 5> radii;
  // Seconds: 8, 14, 20 and 10 frames at 30 fps (exact quotients), and 0.6.
  static const std::array<Entry, 5> durations;

  QString accent;             // a colour text, used verbatim ("#A8C152")
  double frameHeight = 1080;  // pixels

  // The value of a token string ("@ink", "@space.2"): a string or a number;
  // nullopt when `token` does not begin with "@" or names no token. Names are
  // case-sensitive. "@space.N" is N / 270 for a plain decimal numeral N; a
  // tail that is no numeral, or one that reads as infinite, names nothing.
  std::optional<QJsonValue> value(const QString& token) const;

  // `json` with every string that is a known token replaced by its value, at
  // any depth. Keys are never replaced; unknown tokens stay as they are.
  QJsonValue resolve(const QJsonValue& json) const;
  QJsonObject resolve(const QJsonObject& json) const;

  // The 26 named tokens, keyed without the "@".
  QJsonObject table() const;

  // The sheet handed to the model: accent, type scale, radii, spacing (in
  // pixels at this frame height), shadow, durations (to three decimals) and
  // the house rule; tokens named with their "@".
  QJsonObject summary() const;
};
