#include "Engine/Color/ReferenceLook.h"

#include <algorithm>
#include <cmath>

namespace ReferenceLook {

namespace {

bool isTrimmed(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmedSpaces(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isTrimmed(text.at(begin))) ++begin;
  while (end > begin && isTrimmed(text.at(end - 1))) --end;
  return text.mid(begin, end - begin);
}

// An optional sign followed by digits only, within the 64-bit range.
std::optional<qint64> decimalInteger(const QString& text) {
  qsizetype i = 0;
  if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) ++i;
  if (i == text.size()) return std::nullopt;
  for (qsizetype k = i; k < text.size(); ++k)
    if (text.at(k) < u'0' || text.at(k) > u'9') return std::nullopt;
  bool ok = false;
  const qint64 value = text.toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

Sources leastSources() {
  Sources s;
  s.profileMeasured = [](const QString&) -> std::optional<StyleReference::Measurements> {
    return std::nullopt;
  };
  s.lastAnalysis = []() -> std::optional<StyleReference::Measurements> { return std::nullopt; };
  return s;
}

Sources& sources() {
  static Sources current = leastSources();
  return current;
}

std::optional<StyleReference::Colour> referenceColour(const ProjectState& state) {
  const Sources& from = sources();
  if (state.styleProfileID && from.profileMeasured)
    if (const auto measured = from.profileMeasured(*state.styleProfileID)) return measured->colour;
  if (from.lastAnalysis)
    if (const auto analysed = from.lastAnalysis()) return analysed->colour;
  return std::nullopt;
}

std::optional<ColorRead> referenceRead(const ProjectState& state) {
  const auto colour = referenceColour(state);
  if (!colour) return std::nullopt;
  if (colour->read) return colour->read;
  ColorRead read = ColorRead::empty();
  read.ire = colour->meanIRE;
  read.median = colour->meanIRE;
  read.blackPoint = colour->tone.blackPoint;
  read.whitePoint = colour->tone.whitePoint;
  read.range = 0.8 * std::max(colour->tone.whitePoint - colour->tone.blackPoint, 10.0);
  read.saturation = colour->meanSaturation;
  read.warmth = colour->warmth;
  read.read = QStringLiteral("Reference measured before zone reads: tone and balance only.");
  return read;
}

QList<StyleReference::Look> referenceLooks(const ProjectState& state) {
  const auto colour = referenceColour(state);
  if (!colour) return {};
  if (colour->looks && !colour->looks->isEmpty()) return *colour->looks;
  const auto read = referenceRead(state);
  if (!read) return {};
  StyleReference::Look whole;
  whole.name = QStringLiteral("the reference");
  whole.share = 1.0;
  whole.read = *read;
  whole.texture = colour->texture;
  return {whole};
}

std::optional<StyleReference::Look> lookNamed(const QList<StyleReference::Look>& looks,
                                              const QJsonValue& value) {
  if (looks.isEmpty()) return std::nullopt;
  if (looks.size() == 1) return looks.first();
  const auto at = [&](double index) -> std::optional<StyleReference::Look> {
    if (index >= 0 && index < double(looks.size())) return looks.at(qsizetype(index));
    return std::nullopt;
  };
  if (value.isDouble()) {
    const double whole = std::trunc(value.toDouble());
    return std::isfinite(whole) ? at(whole) : std::nullopt;
  }
  if (!value.isString()) return std::nullopt;
  const QString text = trimmedSpaces(value.toString()).toLower();
  if (text.isEmpty() || text == u"auto") return std::nullopt;
  if (const auto index = decimalInteger(text))
    if (*index >= 0 && *index < looks.size()) return looks.at(*index);
  if (text == u"dominant" || text == u"main") return looks.first();
  for (const StyleReference::Look& look : looks)
    if (look.name.toLower().contains(text)) return look;
  return std::nullopt;
}

std::optional<StyleReference::Look> requestedLook(const ProjectState& state,
                                                  const QJsonValue& value) {
  return lookNamed(referenceLooks(state), value);
}

}  // namespace ReferenceLook
