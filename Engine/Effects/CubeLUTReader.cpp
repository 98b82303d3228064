#include "Engine/Effects/CubeLUTReader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

[[noreturn]] void invalid(const QString& reason) { throw QorError::invalidLUT(reason); }

constexpr qint64 kMaxKeptTriples =
    qint64(CubeLUT::kMaxCubeSize) * CubeLUT::kMaxCubeSize * CubeLUT::kMaxCubeSize;
// The largest size whose entry count still fits in 64 bits.
constexpr qint64 kMaxCountableSize = 2097151;

// Fields separated by runs of spaces (tabs do not separate).
QList<QByteArrayView> fields(QByteArrayView text) {
  QList<QByteArrayView> out;
  qsizetype at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    qsizetype end = at;
    while (end < text.size() && text[end] != ' ') ++end;
    if (end > at) out.append(text.sliced(at, end - at));
    at = end;
  }
  return out;
}

// A field that is a whole floating-point number (sign, digits, point,
// exponent; not hexadecimal, infinity or NaN).
std::optional<float> number(QByteArrayView field) {
  for (char c : field)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  bool ok = false;
  const float v = field.toByteArray().toFloat(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// A decimal integer with an optional sign, or 0.
qint64 integer(QByteArrayView field) {
  if (field.isEmpty()) return 0;
  qsizetype from = field.front() == '+' || field.front() == '-' ? 1 : 0;
  if (from == field.size()) return 0;
  for (qsizetype i = from; i < field.size(); ++i)
    if (field[i] < '0' || field[i] > '9') return 0;
  bool ok = false;
  const qint64 v = field.toByteArray().toLongLong(&ok, 10);
  return ok ? v : 0;
}

QList<float> numbers(const QList<QByteArrayView>& f, qsizetype from) {
  QList<float> out;
  for (qsizetype i = from; i < f.size(); ++i)
    if (const auto v = number(f.at(i))) out.append(*v);
  return out;
}

QByteArrayView trimmed(QByteArrayView v) {
  while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t')) v = v.sliced(1);
  while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t')) v.chop(1);
  return v;
}

bool isBreak(char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

CubeLUTReader::CubeLUTReader(QString name, qint64 /*totalBytes*/) : name_(std::move(name)) {}

void CubeLUTReader::feed(QByteArrayView piece) {
  const QString decoded = utf8_.decode(piece);  // only to notice text that is not UTF-8
  Q_UNUSED(decoded);
  while (!piece.isEmpty()) {
    qsizetype end = 0;
    while (end < piece.size() && !isBreak(piece[end])) ++end;
    const QByteArrayView part = piece.first(end);
    if (pending_.size() + part.size() > kMaxLineBytes)
      invalid(QStringLiteral("a line is too long"));
    if (end == piece.size()) {
      pending_.append(part);
      return;
    }
    if (pending_.isEmpty()) {
      line(part);
    } else {
      pending_.append(part);
      line(pending_);
      pending_.clear();
    }
    piece = piece.sliced(end + 1);
  }
}

void CubeLUTReader::line(QByteArrayView raw) {
  // The Unicode line breaks (U+0085, U+2028, U+2029) in UTF-8.
  static const QByteArrayView kBreaks[] = {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  for (;;) {
    qsizetype cut = -1;
    qsizetype width = 0;
    for (QByteArrayView b : kBreaks) {
      const qsizetype at = raw.indexOf(b);
      if (at >= 0 && (cut < 0 || at < cut)) {
        cut = at;
        width = b.size();
      }
    }
    if (cut < 0) break;
    statement(raw.first(cut));
    raw = raw.sliced(cut + width);
  }
  statement(raw);
}

void CubeLUTReader::statement(QByteArrayView raw) {
  const QByteArrayView text = trimmed(raw);
  if (text.isEmpty() || text.front() == '#') return;
  if (text.startsWith("TITLE")) {
    QString title = QString::fromUtf8(trimmed(text.sliced(5)));
    while (title.startsWith(QLatin1Char('"'))) title.remove(0, 1);
    while (title.endsWith(QLatin1Char('"'))) title.chop(1);
    title_ = title;
    return;
  }
  const QList<QByteArrayView> f = fields(text);
  if (text.startsWith("LUT_3D_SIZE")) {
    size_ = f.size() > 1 ? integer(f.back()) : 0;
  } else if (text.startsWith("LUT_1D_SIZE")) {
    invalid(QStringLiteral("1D LUTs are not supported"));
  } else if (text.startsWith("DOMAIN_MIN")) {
    domainMin_ = numbers(f, 1);
  } else if (text.startsWith("DOMAIN_MAX")) {
    domainMax_ = numbers(f, 1);
  } else {
    int read = 0;
    float v[3];
    for (const QByteArrayView& field : f) {
      const auto n = number(field);
      if (!n) continue;
      v[read++] = *n;
      if (read == 3) break;
    }
    if (read < 3) return;
    if (triples_ < kMaxKeptTriples) samples_.append({v[0], v[1], v[2]});
    triples_ += 1;
  }
}

CubeLUT::LUT CubeLUTReader::finish() {
  if (!pending_.isEmpty()) line(std::exchange(pending_, QByteArray()));
  if (utf8_.hasError()) throw QorError::readFailed(QStringLiteral("The file is not UTF-8 text"));
  if (size_ < 2) invalid(QStringLiteral("missing LUT_3D_SIZE"));
  if (size_ > kMaxCountableSize) invalid(QStringLiteral("LUT_3D_SIZE %1 is too large").arg(size_));
  const qint64 n = size_ * size_ * size_;
  if (triples_ < n) invalid(QStringLiteral("expected %1 entries, got %2").arg(n).arg(triples_));
  // A table of more than kMaxCubeSize per side can't have been kept; only a
  // text over the size limit could hold it.
  if (samples_.size() < n * 3) invalid(QStringLiteral("LUT_3D_SIZE %1 is too large").arg(size_));

  float low[3];
  float span[3];
  for (int c = 0; c < 3; ++c) {
    low[c] = c < domainMin_.size() ? domainMin_.at(c) : 0.0f;
    const float high = c < domainMax_.size() ? domainMax_.at(c) : 1.0f;
    span[c] = high - low[c];
    if (span[c] == 0) span[c] = 1;
  }
  CubeLUT::LUT lut;
  lut.name = !name_.isEmpty() ? name_ : title_ ? *title_ : QStringLiteral("Imported LUT");
  lut.size = int(size_);
  lut.builtIn = false;
  lut.data.resize(n * 4);
  float* out = lut.data.data();
  const float* in = samples_.constData();
  for (qint64 i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      const float v = (in[i * 3 + c] - low[c]) / span[c];
      out[i * 4 + c] = v > 0 ? std::min(v, 1.0f) : 0.0f;  // NaN to 0 as well
    }
    out[i * 4 + 3] = 1.0f;
  }
  samples_ = {};
  return lut;
}
