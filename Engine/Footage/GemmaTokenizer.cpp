#include "Engine/Footage/GemmaTokenizer.h"

#include "Platform/FileRead.h"
#include "Platform/Vision/VisualSearchError.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace {

// The published file is about 33 MB; far more is not a tokenizer.
constexpr qint64 kMaxFileBytes = 512LL << 20;

constexpr char16_t kSpace = u' ';
constexpr char16_t kWordMark = u'\u2581';

VisualSearchError unreadable() {
  return VisualSearchError::tokenizer(QStringLiteral("unreadable tokenizer.json"));
}

// A number's id truncated toward zero and wrapped to 32 bits; anything else 0.
int32_t idOf(const QJsonValue& value) {
  if (!value.isDouble()) return 0;
  const double d = value.toDouble();
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d)));
}

const QString& byteSymbol(unsigned char byte) {
  static const std::vector<QString> names = [] {
    std::vector<QString> all;
    all.reserve(256);
    for (int b = 0; b < 256; ++b) all.push_back(QString::asprintf("<0x%02X>", b));
    return all;
  }();
  return names[byte];
}

}  // namespace

GemmaTokenizer::GemmaTokenizer(const QString& jsonPath) {
  const QString name = QFileInfo(jsonPath).fileName();
  const FileRead::Result read = FileRead::readAll(jsonPath, kMaxFileBytes);
  if (!read.ok()) throw VisualSearchError::io(name + QStringLiteral(": ") + read.errorText);
  this->read(read.bytes, name);
}

GemmaTokenizer GemmaTokenizer::fromBytes(const QByteArray& json, const QString& name) {
  GemmaTokenizer tokenizer;
  tokenizer.read(json, name);
  return tokenizer;
}

void GemmaTokenizer::read(const QByteArray& json, const QString& name) {
  QJsonParseError parse{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
  if (parse.error != QJsonParseError::NoError)
    throw VisualSearchError::io(name + QStringLiteral(": ") + parse.errorString());
  if (!document.isObject()) throw unreadable();
  const QJsonValue model = document.object().value(QLatin1String("model"));
  if (!model.isObject()) throw unreadable();
  const QJsonValue vocab = model.toObject().value(QLatin1String("vocab"));
  const QJsonValue merges = model.toObject().value(QLatin1String("merges"));
  if (!vocab.isObject() || !merges.isArray()) throw unreadable();

  const QJsonObject entries = vocab.toObject();
  vocab_.reserve(entries.size());
  for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
    vocab_.insert(it.key(), idOf(it.value()));

  // Every element counts for the position, usable or not; a later duplicate
  // key takes the later rank.
  const QJsonArray list = merges.toArray();
  ranks_.reserve(list.size());
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QJsonValue element = list.at(i);
    if (element.isString()) {
      ranks_.insert(element.toString(), static_cast<int>(i));
    } else if (element.isArray()) {
      const QJsonArray pair = element.toArray();
      if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString()) continue;
      ranks_.insert(pair.at(0).toString() + QChar(kSpace) + pair.at(1).toString(),
                    static_cast<int>(i));
    }
  }

  eos_ = vocab_.value(QStringLiteral("<eos>"), 1);
  unk_ = vocab_.value(QStringLiteral("<unk>"), 3);
}

QString GemmaTokenizer::normalized(const QString& text) {
  QString normal = text.toLower().trimmed();
  normal.replace(QChar(kSpace), QChar(kWordMark));
  return normal;
}

std::vector<QString> GemmaTokenizer::symbols(const QString& normal) const {
  std::vector<QString> out;
  out.reserve(static_cast<size_t>(normal.size()));
  const qsizetype n = normal.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = normal.at(i);
    const bool pair = c.isHighSurrogate() && i + 1 < n && normal.at(i + 1).isLowSurrogate();
    const qsizetype units = pair ? 2 : 1;
    // A lone surrogate is no character; it goes on as U+FFFD's bytes.
    QString scalar =
        c.isSurrogate() && !pair ? QString(QChar::ReplacementCharacter) : normal.mid(i, units);
    i += units;
    if (vocab_.contains(scalar)) {
      out.push_back(std::move(scalar));
      continue;
    }
    const QByteArray utf8 = scalar.toUtf8();
    for (const char byte : utf8) out.push_back(byteSymbol(static_cast<unsigned char>(byte)));
  }
  return out;
}

int GemmaTokenizer::rank(const QString& left, const QString& right, QString& key) const {
  key.resize(0);  // keeps the buffer
  key.append(left);
  key.append(QChar(kSpace));
  key.append(right);
  return ranks_.value(key, -1);
}

// Joins the adjacent pair of lowest rank (the leftmost of equals) until no
// pair has one. Every scan looks at all pairs; each pair's rank is looked up
// once and again only when a merge beside it changes it.
void GemmaTokenizer::merge(std::vector<QString>& symbols) const {
  if (symbols.size() < 2) return;
  QString key;
  std::vector<int> pairRank(symbols.size() - 1);
  for (size_t i = 0; i + 1 < symbols.size(); ++i)
    pairRank[i] = rank(symbols[i], symbols[i + 1], key);

  while (symbols.size() >= 2) {
    size_t best = 0;
    int bestRank = -1;
    for (size_t i = 0; i < pairRank.size(); ++i)
      if (pairRank[i] >= 0 && (bestRank < 0 || pairRank[i] < bestRank)) {
        best = i;
        bestRank = pairRank[i];
      }
    if (bestRank < 0) return;

    symbols[best].append(symbols[best + 1]);
    symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    pairRank.erase(pairRank.begin() + static_cast<std::ptrdiff_t>(best));
    if (best > 0) pairRank[best - 1] = rank(symbols[best - 1], symbols[best], key);
    if (best < pairRank.size()) pairRank[best] = rank(symbols[best], symbols[best + 1], key);
  }
}

std::vector<int32_t> GemmaTokenizer::encode(const QString& text, int length) const {
  const size_t size = static_cast<size_t>(std::max(length, 1));
  std::vector<QString> parts = symbols(normalized(text));
  merge(parts);

  std::vector<int32_t> ids;
  ids.reserve(size);
  for (const QString& part : parts) {
    if (ids.size() == size - 1) break;
    ids.push_back(vocab_.value(part, unk_));
  }
  ids.push_back(eos_);
  ids.resize(size, pad());
  return ids;
}
