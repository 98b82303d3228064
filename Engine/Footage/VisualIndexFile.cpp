#include "Engine/Footage/VisualIndexFile.h"

#include "Platform/AtomicFile.h"

#include <QFloat16>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VisualIndexFile {

namespace {

constexpr int kDim = VisualFileIndex::kDimension;

void put32(char*& at, quint32 value) {
  qToLittleEndian(value, at);
  at += 4;
}

void putFloat(char*& at, float value) {
  quint32 bits;
  std::memcpy(&bits, &value, 4);
  put32(at, bits);
}

quint32 get32(const char* at) { return qFromLittleEndian<quint32>(at); }

float getFloat(const char* at) {
  const quint32 bits = get32(at);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

QByteArray encode(const VisualFileIndex& index) {
  const qint64 n = index.count();
  QByteArray bytes(kHeaderBytes + kRowBytes * n, Qt::Uninitialized);
  char* at = bytes.data();
  put32(at, kMagic);
  put32(at, kVersion);
  put32(at, quint32(kDim));
  put32(at, quint32(n));
  putFloat(at, index.interval);
  putFloat(at, index.duration);
  for (float t : index.times) putFloat(at, t);
  const qsizetype values = qsizetype(n) * kDim;
  Q_ASSERT(qsizetype(index.vectors.size()) == values);
  std::vector<qfloat16> halves(static_cast<size_t>(values));
  qFloatToFloat16(halves.data(), index.vectors.data(), values);
  if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
    // An index of no frames has no halves, and data() may then be null,
    // which memcpy must never be given, even for no bytes.
    if (values > 0) std::memcpy(at, halves.data(), size_t(values) * 2);
  } else {
    for (qfloat16 h : halves) {
      quint16 bits;
      std::memcpy(&bits, &h, 2);
      qToLittleEndian(bits, at);
      at += 2;
    }
  }
  return bytes;
}

Decoded decode(QByteArrayView bytes) {
  Decoded out;
  const qint64 size = bytes.size();
  if (size < kHeaderBytes) return out;
  const char* data = bytes.data();
  if (get32(data) != kMagic || get32(data + 4) != kVersion || get32(data + 8) != quint32(kDim))
    return out;
  const qint64 n = get32(data + 12);  // untrusted: up to 2^32 − 1
  if (n == 0) {
    out.kind = Decoded::Kind::empty;
    return out;
  }
  if (size < kHeaderBytes + kRowBytes * n) return out;
  VisualFileIndex& index = out.index;
  index.interval = getFloat(data + 16);
  index.duration = getFloat(data + 20);
  index.times.resize(size_t(n));
  for (qint64 i = 0; i < n; ++i) index.times[size_t(i)] = getFloat(data + kHeaderBytes + 4 * i);
  const qsizetype values = qsizetype(n) * kDim;
  std::vector<qfloat16> halves(static_cast<size_t>(values));
  const char* from = data + kHeaderBytes + 4 * n;
  if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
    std::memcpy(halves.data(), from, size_t(values) * 2);
  } else {
    for (qsizetype i = 0; i < values; ++i) {
      const quint16 bits = qFromLittleEndian<quint16>(from + 2 * i);
      std::memcpy(&halves[size_t(i)], &bits, 2);
    }
  }
  index.vectors.resize(size_t(values));
  qFloatFromFloat16(index.vectors.data(), halves.data(), values);
  const auto finite = [](float f) { return std::isfinite(f); };
  if (!finite(index.interval) || !finite(index.duration) ||
      !std::all_of(index.times.begin(), index.times.end(), finite) ||
      !std::all_of(index.vectors.begin(), index.vectors.end(), finite))
    return Decoded{};
  out.kind = Decoded::Kind::index;
  return out;
}

std::optional<QString> write(const VisualFileIndex& index, const QString& path) {
  const AtomicFile::Result r = AtomicFile::write(path, encode(index));
  if (r.ok()) return std::nullopt;
  return r.errorText;
}

}  // namespace VisualIndexFile
