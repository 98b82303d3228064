// ".cube" texts: the reader is fed pieces as a file read hands them, so the
// outcome (the table, or the reason it was refused) must not depend on where
// the pieces broke; a table it gives has a size in range and size^3 finite
// entries.

#include "Engine/Effects/CubeLUTReader.h"
#include "fuzz/FuzzTargets.h"

#include <cmath>
#include <variant>

namespace {

using Outcome = std::variant<CubeLUT::LUT, QString>;

Outcome read(QByteArrayView text, QorFuzz::ChunkSizes* sizes) {
  try {
    CubeLUTReader reader(QStringLiteral("fuzz"), text.size());
    if (!sizes) {
      reader.feed(text);
    } else {
      for (qsizetype at = 0; at < text.size();) {
        const qsizetype n = std::min<qsizetype>(qsizetype(sizes->next()), text.size() - at);
        reader.feed(text.sliced(at, n));
        at += n;
      }
    }
    return reader.finish();
  } catch (const QorError& e) {
    return e.errorDescription();
  }
}

bool same(const Outcome& a, const Outcome& b) {
  if (a.index() != b.index()) return false;
  if (const auto* reason = std::get_if<QString>(&a)) return *reason == std::get<QString>(b);
  const CubeLUT::LUT& x = std::get<CubeLUT::LUT>(a);
  const CubeLUT::LUT& y = std::get<CubeLUT::LUT>(b);
  return x.name == y.name && x.size == y.size && x.data == y.data && x.builtIn == y.builtIn;
}

}  // namespace

int QorFuzz::cubeReader(const uint8_t* data, size_t size) {
  const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
  const Outcome whole = read(text, nullptr);
  ChunkSizes sizes(data, size, 4096);
  check(same(whole, read(text, &sizes)), "the outcome does not depend on how the text arrived");
  const auto* lut = std::get_if<CubeLUT::LUT>(&whole);
  if (!lut) {
    check(!std::get<QString>(whole).isEmpty(), "a refusal names its reason");
    return 0;
  }
  check(lut->size >= 2 && lut->size <= CubeLUT::kMaxCubeSize, "a table's size is in range");
  const qsizetype entries = qsizetype(lut->size) * lut->size * lut->size;
  check(lut->data.size() == entries * 4, "a table has size^3 entries of four floats");
  check(qint64(entries) * CubeLUTReader::kShortestRowBytes - 1 <= qint64(size),
        "a table is no larger than its text can carry");
  for (qsizetype i = 0; i < lut->data.size(); ++i) {
    const float v = lut->data.at(i);
    check(v >= 0 && v <= 1 && (i % 4 != 3 || v == 1), "every entry lies in 0...1, alpha 1");
  }
  check(!lut->builtIn, "a read table is not built in");
  return 0;
}
