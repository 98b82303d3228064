#include "Platform/JsonTextWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr qsizetype kIndentWidth = 4;
constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53

char hexDigit(unsigned v) { return "0123456789abcdef"[v & 0xf]; }

// A finite double that is not a whole number up to 2^53, as QJsonValue
// writes it: the shortest digits that read back to the same value, in
// decimal or exponent form, whichever is shorter (decimal on a tie); the
// exponent signed and at least two digits ("1e-07", "1.5e+300"). Returns the
// end of the text; 32 bytes of room are enough.
char* shortestDouble(char* out, double v) {
  char sci[32];
  const auto [end, error] = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  (void)error;  // 32 bytes hold every double
  const char* p = sci;
  if (*p == '-') *out++ = *p++;
  char digits[20];
  int n = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  const int point = exponent + 1;  // the value is 0.<digits> x 10^point
  const int magnitude = std::abs(exponent);
  const int decimalLength = point <= 0 ? 2 - point + n : (point < n ? n + 1 : point);
  const int exponentLength = n + (n > 1) + 2 + (magnitude >= 100 ? 3 : 2);
  if (decimalLength <= exponentLength) {
    if (point <= 0) {
      *out++ = '0';
      *out++ = '.';
      std::memset(out, '0', size_t(-point));
      out += -point;
      std::memcpy(out, digits, size_t(n));
      return out + n;
    }
    if (point < n) {
      std::memcpy(out, digits, size_t(point));
      out += point;
      *out++ = '.';
      std::memcpy(out, digits + point, size_t(n - point));
      return out + n - point;
    }
    std::memcpy(out, digits, size_t(n));
    out += n;
    std::memset(out, '0', size_t(point - n));
    return out + point - n;
  }
  *out++ = digits[0];
  if (n > 1) {
    *out++ = '.';
    std::memcpy(out, digits + 1, size_t(n - 1));
    out += n - 1;
  }
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  if (magnitude < 10) *out++ = '0';
  return std::to_chars(out, out + 3, magnitude).ptr;
}

}  // namespace

JsonTextWriter::JsonTextWriter(qsizetype reserve) {
  if (reserve > 0) grow(reserve);
}

void JsonTextWriter::grow(qsizetype bytes) {
  out_.resize(std::max({used_ + bytes, 2 * out_.size(), qsizetype(4096)}));
  buffer_ = out_.data();
  capacity_ = out_.size();
}

QByteArray JsonTextWriter::take() {
  out_.truncate(used_);
  buffer_ = nullptr;
  capacity_ = used_ = 0;
  return std::move(out_);
}

void JsonTextWriter::putRaw(const char* text, qsizetype length) {
  // An empty run has no buffer at all: memcpy's pointers must be valid even
  // for zero bytes.
  if (length <= 0) return;
  std::memcpy(room(length), text, size_t(length));
  used_ += length;
}

// Separator before a member (its key) or an element, and the length of the
// indented form's line break and indentation there.
void JsonTextWriter::beforeValue() {
  if (afterKey_) {  // the member's key is written; the value follows it
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count > 0) {
    put(',');
    indentedSize_ += 2;  // ",\n"
  }
  ++level.count;
  indentedSize_ += qsizetype(levels_.size()) * kIndentWidth;
}

void JsonTextWriter::open(char bracket) {
  beforeValue();
  put(bracket);
  indentedSize_ += 2;  // bracket and newline
  levels_.push_back({});
}

void JsonTextWriter::close(char bracket) {
  const Level level = levels_.back();
  levels_.pop_back();
  if (level.count > 0) ++indentedSize_;  // newline
  indentedSize_ += qsizetype(levels_.size()) * kIndentWidth;
  put(bracket);
  ++indentedSize_;
  if (levels_.empty()) ++indentedSize_;  // the top-level container ends its line
}

JsonTextWriter JsonTextWriter::continuing(const JsonTextWriter& parent, qsizetype elementsBefore) {
  JsonTextWriter run;
  run.levels_ = parent.levels_;
  run.levels_.back().count = elementsBefore;
  return run;
}

void JsonTextWriter::append(JsonTextWriter&& run, qsizetype elements) {
  putRaw(run.buffer_, run.used_);
  indentedSize_ += run.indentedSize_;
  nonFinite_ = nonFinite_ || run.nonFinite_;
  levels_.back().count += elements;
}

void JsonTextWriter::beginObject() { open('{'); }
void JsonTextWriter::endObject() { close('}'); }
void JsonTextWriter::beginArray() { open('['); }
void JsonTextWriter::endArray() { close(']'); }

void JsonTextWriter::key(QStringView k) {
  beforeValue();
  putString(k);
  put(':');
  indentedSize_ += 2;  // ": "
  afterKey_ = true;
}

bool JsonTextWriter::isPlainKey(QLatin1StringView k) {
  return std::all_of(k.begin(), k.end(), [](char c) {
    return uchar(c) >= 0x20 && uchar(c) < 0x80 && c != '"' && c != '\\' && c != '/';
  });
}

JsonKey JsonKey::of(QLatin1StringView text) { return {text, JsonTextWriter::isPlainKey(text)}; }

void JsonTextWriter::key(QLatin1StringView k) { key(JsonKey::of(k)); }

void JsonTextWriter::key(JsonKey checked) {
  const QLatin1StringView k = checked.text;
  if (!checked.plain) return key(QStringView(QString(k)));
  beforeValue();
  char* o = room(k.size() + 3);
  *o++ = '"';
  std::memcpy(o, k.data(), size_t(k.size()));
  o += k.size();
  *o++ = '"';
  *o = ':';
  used_ += k.size() + 3;
  indentedSize_ += k.size() + 4;  // quotes, colon and the space after it
  afterKey_ = true;
}

void JsonTextWriter::value(double number) {
  beforeValue();
  if (!std::isfinite(number)) {
    nonFinite_ = true;
    putRaw("null", 4);
    indentedSize_ += 4;
    return;
  }
  char* o = room(32);
  const char* end = number == std::trunc(number) && std::abs(number) <= kLargestExactInteger
                        ? std::to_chars(o, o + 32, qint64(number)).ptr
                        : shortestDouble(o, number);
  used_ += end - o;
  indentedSize_ += end - o;
}

void JsonTextWriter::value(qint64 number) {
  beforeValue();
  char* o = room(24);
  const char* end = std::to_chars(o, o + 24, number).ptr;
  used_ += end - o;
  indentedSize_ += end - o;
}

void JsonTextWriter::value(bool flag) {
  beforeValue();
  if (flag) {
    putRaw("true", 4);
    indentedSize_ += 4;
  } else {
    putRaw("false", 5);
    indentedSize_ += 5;
  }
}

void JsonTextWriter::null() {
  beforeValue();
  putRaw("null", 4);
  indentedSize_ += 4;
}

void JsonTextWriter::value(QStringView text) {
  beforeValue();
  putString(text);
}

void JsonTextWriter::plainValue(QLatin1StringView text) {
  beforeValue();
  char* o = room(text.size() + 2);
  *o++ = '"';
  std::memcpy(o, text.data(), size_t(text.size()));
  o[text.size()] = '"';
  used_ += text.size() + 2;
  indentedSize_ += text.size() + 2;
}

// The string forms of QJsonDocument: quote, backslash and control characters
// escaped (\b \f \n \r \t, else \u00XX), other text as UTF-8, a lone
// surrogate as \uXXXX; and "/" as "\/".
void JsonTextWriter::putString(QStringView text) {
  // At most 6 bytes per UTF-16 unit (\uXXXX), and the quotes; written
  // through a raw pointer, then cut to the length used.
  char* const start = room(text.size() * 6 + 2);
  char* o = start;
  *o++ = '"';
  const char16_t* p = text.utf16();
  const char16_t* const end = p + text.size();
  while (p != end) {
    const char16_t u = *p++;
    if (u < 0x80) {
      if (u >= 0x20 && u != '"' && u != '\\' && u != '/') {
        *o++ = char(u);
        continue;
      }
      *o++ = '\\';
      switch (u) {
        case '"':
          *o++ = '"';
          break;
        case '\\':
          *o++ = '\\';
          break;
        case '/':
          *o++ = '/';
          break;
        case 0x8:
          *o++ = 'b';
          break;
        case 0xc:
          *o++ = 'f';
          break;
        case 0xa:
          *o++ = 'n';
          break;
        case 0xd:
          *o++ = 'r';
          break;
        case 0x9:
          *o++ = 't';
          break;
        default:
          *o++ = 'u';
          *o++ = '0';
          *o++ = '0';
          *o++ = hexDigit(u >> 4);
          *o++ = hexDigit(u);
      }
    } else if (u < 0x800) {
      *o++ = char(0xc0 | (u >> 6));
      *o++ = char(0x80 | (u & 0x3f));
    } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
      const char32_t c = QChar::surrogateToUcs4(u, *p++);
      *o++ = char(0xf0 | (c >> 18));
      *o++ = char(0x80 | ((c >> 12) & 0x3f));
      *o++ = char(0x80 | ((c >> 6) & 0x3f));
      *o++ = char(0x80 | (c & 0x3f));
    } else if (QChar::isSurrogate(u)) {
      *o++ = '\\';
      *o++ = 'u';
      *o++ = hexDigit(u >> 12);
      *o++ = hexDigit(u >> 8);
      *o++ = hexDigit(u >> 4);
      *o++ = hexDigit(u);
    } else {
      *o++ = char(0xe0 | (u >> 12));
      *o++ = char(0x80 | ((u >> 6) & 0x3f));
      *o++ = char(0x80 | (u & 0x3f));
    }
  }
  *o++ = '"';
  used_ += o - start;
  indentedSize_ += o - start;
}

void JsonTextWriter::value(const QJsonObject& object) {
  beginObject();
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    key(it.key());
    value(it.value());
  }
  endObject();
}

void JsonTextWriter::value(const QJsonArray& array) {
  beginArray();
  for (const QJsonValue& v : array) value(v);
  endArray();
}

void JsonTextWriter::value(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      null();
      break;
    case QJsonValue::Bool:
      value(v.toBool());
      break;
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // A whole number from 2^53 on may be held as an integer (written
      // exactly; toDouble() rounds it) or as a double (shortest form).
      if (std::abs(d) >= kLargestExactInteger && std::isfinite(d) && d == std::trunc(d) &&
          v.toVariant().typeId() == QMetaType::LongLong)
        value(v.toInteger());
      else
        value(d);
      break;
    }
    case QJsonValue::String:
      value(v.toString());
      break;
    case QJsonValue::Array:
      value(v.toArray());
      break;
    case QJsonValue::Object:
      value(v.toObject());
      break;
  }
}

QByteArray JsonTextWriter::indent(QByteArrayView compact, qsizetype indentedSize) {
  QByteArray out(std::max(indentedSize, compact.size()), Qt::Uninitialized);
  qsizetype used = 0;
  const auto room = [&](qsizetype bytes) {
    if (out.size() - used < bytes) out.resize(std::max(2 * out.size(), used + bytes));
    return out.data() + used;
  };
  const auto newline = [&](qsizetype levels) {
    char* o = room(1 + levels * kIndentWidth);
    *o++ = '\n';
    std::memset(o, ' ', size_t(levels * kIndentWidth));
    used += 1 + levels * kIndentWidth;
  };
  const auto spaces = [&](qsizetype levels) {
    std::memset(room(levels * kIndentWidth), ' ', size_t(levels * kIndentWidth));
    used += levels * kIndentWidth;
  };
  qsizetype depth = 0;
  const char* p = compact.data();
  const char* const end = p + compact.size();
  while (p != end) {
    const char c = *p++;
    switch (c) {
      case '"': {  // a string or key, escapes and all, up to its closing quote
        const char* from = p - 1;
        while (p != end && *p != '"') p += *p == '\\' && p + 1 != end ? 2 : 1;
        if (p != end) ++p;
        std::memcpy(room(p - from), from, size_t(p - from));
        used += p - from;
        break;
      }
      case '{':
      case '[':
        *room(1) = c;
        ++used;
        ++depth;
        if (p != end && (*p == '}' || *p == ']'))
          *room(1) = '\n', ++used;  // empty: the closing bracket follows
        else
          newline(depth);
        break;
      case '}':
      case ']': {
        const bool empty = p - 2 >= compact.data() && (p[-2] == '{' || p[-2] == '[');
        --depth;
        if (empty)
          spaces(depth);
        else
          newline(depth);
        *room(1) = c;
        ++used;
        if (depth == 0) *room(1) = '\n', ++used;
        break;
      }
      case ',':
        *room(1) = ',';
        ++used;
        newline(depth);
        break;
      case ':':
        std::memcpy(room(2), ": ", 2);
        used += 2;
        break;
      default:
        *room(1) = c;
        ++used;
    }
  }
  out.truncate(used);
  return out;
}
