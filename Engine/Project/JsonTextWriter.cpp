#include "Engine/Project/JsonTextWriter.h"

#include <QLocale>

#include <cmath>
#include <cstdio>

namespace {

constexpr qsizetype kIndentWidth = 4;
constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53

char hexDigit(unsigned v) { return "0123456789abcdef"[v & 0xf]; }

}  // namespace

JsonTextWriter::JsonTextWriter(Form form, qsizetype reserve) : form_(form) {
  if (reserve > 0) out_.reserve(reserve);
}

void JsonTextWriter::putRaw(const char* text, qsizetype length) { out_.append(text, length); }

void JsonTextWriter::putIndent(qsizetype levels) {
  const qsizetype spaces = levels * kIndentWidth;
  indentedSize_ += spaces;
  if (form_ == Form::indented) out_.append(spaces, ' ');
}

// Separator and indentation before a member (its key) or an element.
void JsonTextWriter::beforeValue() {
  if (afterKey_) {  // the member's key is written; the value follows it
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count > 0) {
    out_.append(',');
    indentedSize_ += 2;  // ",\n"
    if (form_ == Form::indented) out_.append('\n');
  }
  ++level.count;
  putIndent(qsizetype(levels_.size()));
}

void JsonTextWriter::open(char bracket, bool object) {
  beforeValue();
  out_.append(bracket);
  indentedSize_ += 2;  // bracket and newline
  if (form_ == Form::indented) out_.append('\n');
  levels_.push_back({object, 0});
}

void JsonTextWriter::close(char bracket) {
  const Level level = levels_.back();
  levels_.pop_back();
  if (level.count > 0) {
    ++indentedSize_;
    if (form_ == Form::indented) out_.append('\n');
  }
  putIndent(qsizetype(levels_.size()));
  out_.append(bracket);
  ++indentedSize_;
  if (levels_.empty()) {  // the top-level container ends its line
    ++indentedSize_;
    if (form_ == Form::indented) out_.append('\n');
  }
}

JsonTextWriter JsonTextWriter::continuing(const JsonTextWriter& parent, qsizetype elementsBefore) {
  JsonTextWriter run(parent.form_);
  run.levels_ = parent.levels_;
  run.levels_.back().count = elementsBefore;
  return run;
}

void JsonTextWriter::append(JsonTextWriter&& run, qsizetype elements) {
  out_.append(run.out_);
  indentedSize_ += run.indentedSize_;
  nonFinite_ = nonFinite_ || run.nonFinite_;
  levels_.back().count += elements;
}

void JsonTextWriter::beginObject() { open('{', true); }
void JsonTextWriter::endObject() { close('}'); }
void JsonTextWriter::beginArray() { open('[', false); }
void JsonTextWriter::endArray() { close(']'); }

void JsonTextWriter::key(QStringView k) {
  beforeValue();
  putString(k);
  out_.append(':');
  indentedSize_ += 2;  // ": "
  if (form_ == Form::indented) out_.append(' ');
  afterKey_ = true;
}

void JsonTextWriter::key(QLatin1StringView k) {
  for (const char c : k)
    if (uchar(c) < 0x20 || uchar(c) >= 0x80 || c == '"' || c == '\\' || c == '/')
      return key(QStringView(QString(k)));
  beforeValue();
  const qsizetype start = out_.size();
  out_.append('"');
  out_.append(k.data(), k.size());
  out_.append("\":", 2);
  indentedSize_ += out_.size() - start + 1;  // and the space of ": "
  if (form_ == Form::indented) out_.append(' ');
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
  QByteArray text;
  if (number == std::trunc(number) && std::abs(number) <= kLargestExactInteger)
    text = QByteArray::number(qint64(number));
  else
    text = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
  out_.append(text);
  indentedSize_ += text.size();
}

void JsonTextWriter::value(qint64 number) {
  beforeValue();
  char buffer[24];
  const int length = std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(number));
  putRaw(buffer, length);
  indentedSize_ += length;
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

// The string forms of QJsonDocument: quote, backslash and control characters
// escaped (\b \f \n \r \t, else \u00XX), other text as UTF-8, a lone
// surrogate as \uXXXX; and "/" as "\/".
void JsonTextWriter::putString(QStringView text) {
  // At most 6 bytes per UTF-16 unit (\uXXXX), and the quotes; written
  // through a raw pointer, then cut to the length used.
  const qsizetype start = out_.size();
  out_.resize(start + text.size() * 6 + 2);
  char* o = out_.data() + start;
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
  out_.truncate(o - out_.constData());
  indentedSize_ += out_.size() - start;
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
