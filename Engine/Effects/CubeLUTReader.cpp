#include "Engine/Effects/CubeLUTReader.h"

#include <QList>

#include <cctype>
#include <cmath>
#include <optional>
#include <utility>

namespace {

[[noreturn]] void fail(const QString& reason) { throw CubeLUT::ReadError{reason}; }

// Three finite numbers, or nothing.
std::optional<QVector3D> triple(const QList<QByteArray>& fields, int from) {
  if (fields.size() != from + 3) return std::nullopt;
  float v[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    v[i] = fields.at(from + i).toFloat(&ok);
    if (!ok || !std::isfinite(v[i])) return std::nullopt;
  }
  return QVector3D(v[0], v[1], v[2]);
}

}  // namespace

CubeLUTReader::CubeLUTReader(QString name, qint64 totalBytes) : totalBytes_(totalBytes) {
  lut_.name = std::move(name);
}

void CubeLUTReader::feed(QByteArrayView piece) {
  while (!piece.isEmpty()) {
    const qsizetype end = piece.indexOf('\n');
    const QByteArrayView part = end < 0 ? piece : piece.first(end);
    if (pending_.size() + part.size() > kMaxLineBytes) fail(QStringLiteral("a line is too long"));
    if (end < 0) {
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

CubeLUT::LUT CubeLUTReader::finish() {
  if (!pending_.isEmpty()) line(std::exchange(pending_, QByteArray()));
  if (expected_ < 0 || lut_.data.size() != expected_) fail(QStringLiteral("incomplete table"));
  return std::move(lut_);
}

void CubeLUTReader::line(QByteArrayView raw) {
  const qsizetype hash = raw.indexOf('#');
  if (hash >= 0) raw = raw.first(hash);
  const QByteArray text = raw.trimmed().toByteArray();
  if (text.isEmpty() || text.startsWith("TITLE")) return;
  const QList<QByteArray> fields = text.simplified().split(' ');
  const QByteArray& key = fields.first();
  if (key == "LUT_3D_SIZE") {
    bool ok = false;
    const int size = fields.size() == 2 ? fields.at(1).toInt(&ok) : 0;
    if (!ok || size < 2 || size > CubeLUT::kMaxCubeSize || expected_ >= 0)
      fail(QStringLiteral("bad LUT_3D_SIZE"));
    const qint64 rows = qint64(size) * size * size;
    if (rows * kShortestRowBytes - 1 > totalBytes_)
      fail(QStringLiteral("LUT_3D_SIZE %1 needs more rows than the file holds").arg(size));
    lut_.size = size;
    expected_ = rows;
    lut_.data.reserve(rows);
  } else if (key == "LUT_1D_SIZE") {
    fail(QStringLiteral("a 1-D table, not a 3-D one"));
  } else if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
    const auto v = triple(fields, 1);
    const QVector3D want = key == "DOMAIN_MIN" ? QVector3D(0, 0, 0) : QVector3D(1, 1, 1);
    if (!v || *v != want) fail(QStringLiteral("unsupported domain"));
  } else if (key.front() == '-' || key.front() == '.' || std::isdigit(uchar(key.front()))) {
    const auto v = triple(fields, 0);
    if (!v || expected_ < 0 || lut_.data.size() >= expected_)
      fail(QStringLiteral("malformed table row"));
    lut_.data.append(*v);
  } else {
    fail(QStringLiteral("unknown keyword ") + QString::fromLatin1(key));
  }
}
