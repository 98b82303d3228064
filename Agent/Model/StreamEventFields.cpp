#include "Agent/Model/StreamEventFields.h"

#include <QStringDecoder>

#include <charconv>

namespace {

// Keys the reader records; a second occurrence of one sends the text to Qt's
// reader, which keeps the last.
enum Recorded : unsigned {
  kType = 1u << 0,
  kIndex = 1u << 1,
  kDelta = 1u << 2,
  kDeltaType = 1u << 3,
  kText = 1u << 4,
  kPartialJson = 1u << 5,
  kThinking = 1u << 6,
  kSignature = 1u << 7,
};

// A JSON value of a plain shape; anything else fails the quick read.
struct Value {
  enum class Kind { String, Number, Literal, Object } kind = Kind::Literal;
  QString string;
  double number = 0;
};

class QuickReader {
 public:
  explicit QuickReader(QByteArrayView json) : p_(json.data()), end_(json.data() + json.size()) {}

  bool read(StreamEventFields& out) {
    unsigned seen = 0;
    auto onTop = [&](QByteArrayView key, bool& wantObject) -> Value* {
      wantObject = false;
      if (key == "type") return note(seen, kType) ? &type_ : nullptr;
      if (key == "index") return note(seen, kIndex) ? &index_ : nullptr;
      if (key == "delta") {
        wantObject = true;
        return note(seen, kDelta) ? &delta_ : nullptr;
      }
      return &scratch_;
    };
    if (!object(onTop, out, seen)) return false;
    skipSpace();
    if (p_ != end_) return false;
    if (!(seen & kType) || type_.kind != Value::Kind::String) return false;
    out.type = type_.string;
    if ((seen & kIndex) && index_.kind == Value::Kind::Number) out.index = index_.number;
    out.deltaIsObject = (seen & kDelta) && delta_.kind == Value::Kind::Object;
    return true;
  }

 private:
  static bool note(unsigned& seen, unsigned bit) {
    if (seen & bit) return false;
    seen |= bit;
    return true;
  }

  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool eat(char c) {
    skipSpace();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  // A key of plain ASCII without escapes, as raw bytes.
  bool key(QByteArrayView& out) {
    if (!eat('"')) return false;
    const char* start = p_;
    while (p_ != end_ && *p_ != '"') {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '\\' || c < 0x20 || c >= 0x80) return false;
      ++p_;
    }
    if (p_ == end_) return false;
    out = QByteArrayView(start, p_ - start);
    ++p_;
    return true;
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Appends raw string bytes; non-ASCII ones must be valid UTF-8 and hold no
  // byte order mark (Qt's reader drops one at the start of a string).
  static bool appendRun(QString& out, const char* from, const char* to, bool ascii) {
    if (from == to) return true;
    if (ascii) {
      out.append(QLatin1StringView(from, to - from));
      return true;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = decoder(QByteArrayView(from, to - from));
    if (decoder.hasError() || decoded.contains(QChar(0xFEFF))) return false;
    out.append(decoded);
    return true;
  }

  bool string(QString& out) {
    ++p_;  // the opening quote
    out.clear();
    const char* run = p_;
    bool ascii = true;
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (!appendRun(out, run, p_, ascii)) return false;
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        ascii = false;
        ++p_;
        continue;
      }
      if (c != '\\') {
        ++p_;
        continue;
      }
      if (!appendRun(out, run, p_, ascii)) return false;
      ascii = true;
      if (++p_ == end_) return false;
      switch (*p_++) {
        case '"':
          out.append(QLatin1Char('"'));
          break;
        case '\\':
          out.append(QLatin1Char('\\'));
          break;
        case '/':
          out.append(QLatin1Char('/'));
          break;
        case 'b':
          out.append(QLatin1Char('\b'));
          break;
        case 'f':
          out.append(QLatin1Char('\f'));
          break;
        case 'n':
          out.append(QLatin1Char('\n'));
          break;
        case 'r':
          out.append(QLatin1Char('\r'));
          break;
        case 't':
          out.append(QLatin1Char('\t'));
          break;
        case 'u': {
          if (end_ - p_ < 4) return false;
          char16_t unit = 0;
          for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(*p_++);
            if (d < 0) return false;
            unit = char16_t(unit << 4 | d);
          }
          out.append(QChar(unit));  // a lone surrogate stays as it is
          break;
        }
        default:
          return false;
      }
      run = p_;
    }
    return false;
  }

  // A number in strict JSON grammar.
  bool number(double& out) {
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    auto digits = [&] {
      const char* from = p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      return p_ - from;
    };
    if (p_ != end_ && *p_ == '0')
      ++p_;
    else if (digits() == 0)
      return false;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (digits() == 0) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (digits() == 0) return false;
    }
    const auto [at, error] = std::from_chars(start, p_, out);
    return error == std::errc() && at == p_;
  }

  bool literal(QByteArrayView word) {
    if (QByteArrayView(p_, end_ - p_).startsWith(word)) {
      p_ += word.size();
      return true;
    }
    return false;
  }

  // A value that is not an object.
  bool scalar(Value& v) {
    skipSpace();
    if (p_ == end_) return false;
    if (*p_ == '"') {
      v.kind = Value::Kind::String;
      return string(v.string);
    }
    if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) {
      v.kind = Value::Kind::Number;
      return number(v.number);
    }
    v.kind = Value::Kind::Literal;
    return literal("true") || literal("false") || literal("null");
  }

  // The "delta" object: string fields recorded, other plain values skipped.
  bool deltaObject(StreamEventFields& out, unsigned& seen) {
    auto slot = [&](QByteArrayView key) -> std::pair<unsigned, std::optional<QString>*> {
      if (key == "type") return {kDeltaType, &out.deltaType};
      if (key == "text") return {kText, &out.text};
      if (key == "partial_json") return {kPartialJson, &out.partialJson};
      if (key == "thinking") return {kThinking, &out.thinking};
      if (key == "signature") return {kSignature, &out.signature};
      return {0, nullptr};
    };
    if (eat('}')) return true;
    for (;;) {
      QByteArrayView name;
      if (!key(name) || !eat(':')) return false;
      const auto [bit, field] = slot(name);
      if (bit && !note(seen, bit)) return false;
      if (!scalar(scratch_)) return false;
      if (field && scratch_.kind == Value::Kind::String) *field = std::move(scratch_.string);
      if (eat('}')) return true;
      if (!eat(',')) return false;
    }
  }

  template <class OnKey>
  bool object(OnKey& onKey, StreamEventFields& out, unsigned& seen) {
    if (!eat('{')) return false;
    if (eat('}')) return true;
    for (;;) {
      QByteArrayView name;
      if (!key(name) || !eat(':')) return false;
      bool objectAllowed = false;
      Value* target = onKey(name, objectAllowed);
      if (!target) return false;
      skipSpace();
      if (p_ != end_ && *p_ == '{') {
        if (!objectAllowed) return false;
        target->kind = Value::Kind::Object;
        ++p_;
        if (!deltaObject(out, seen)) return false;
      } else if (!scalar(*target)) {
        return false;
      }
      if (eat('}')) return true;
      if (!eat(',')) return false;
    }
  }

  const char* p_;
  const char* const end_;
  Value type_, index_, delta_, scratch_;
};

std::optional<QString> stringField(const QJsonObject& o, QLatin1StringView key) {
  const QJsonValue v = o.value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

}  // namespace

std::optional<StreamEventFields> readEventFieldsQuickly(QByteArrayView json) {
  StreamEventFields out;
  QuickReader reader(json);
  if (!reader.read(out)) return std::nullopt;
  return out;
}

StreamEventFields eventFields(const QJsonObject& event) {
  StreamEventFields out;
  out.type = stringField(event, QLatin1StringView("type"));
  const QJsonValue index = event.value(QLatin1StringView("index"));
  if (index.isDouble()) out.index = index.toDouble();
  const QJsonValue delta = event.value(QLatin1StringView("delta"));
  out.deltaIsObject = delta.isObject();
  if (out.deltaIsObject) {
    const QJsonObject d = delta.toObject();
    out.deltaType = stringField(d, QLatin1StringView("type"));
    out.text = stringField(d, QLatin1StringView("text"));
    out.partialJson = stringField(d, QLatin1StringView("partial_json"));
    out.thinking = stringField(d, QLatin1StringView("thinking"));
    out.signature = stringField(d, QLatin1StringView("signature"));
  }
  return out;
}
