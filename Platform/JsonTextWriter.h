#pragma once
// JSON text written straight into one byte buffer, token by token, in the
// exact compact form of QJsonDocument::toJson: the same number and string
// forms. Every "/" inside a string or key is written as "\/". Keys are
// written in the order given: callers that need sorted keys give them sorted
// (QJsonObject iterates its keys sorted). The indented form (four spaces per
// level with "key": value, every member and element on its own line and a
// newline after the closing brace of the top-level object) is laid out from
// the compact text by indent().
//
// Numbers follow QJsonValue: a double that holds an integer no larger than
// 2^53 in magnitude is written as that integer, any other as its shortest
// round-trip form. A NaN or infinite number is written as null and noted in
// hasNonFinite(); the writer never builds key paths.
//
// The writer also counts the length the indented form of the same tokens
// would have (indentedSize()).

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QStringView>

#include <vector>

// A key whose need for escapes was looked at once, where a table of keys
// is made: a plain one (printable ASCII other than '"', '\\' and '/') is
// then written without looking at its characters again.
struct JsonKey {
  QLatin1StringView text;
  bool plain = false;
  static JsonKey of(QLatin1StringView text);
};

class JsonTextWriter {
 public:
  explicit JsonTextWriter(qsizetype reserve = 0);
  // Moved, never copied: the write position points into the owned text.
  JsonTextWriter(JsonTextWriter&&) = default;
  JsonTextWriter& operator=(JsonTextWriter&&) = default;
  JsonTextWriter(const JsonTextWriter&) = delete;
  JsonTextWriter& operator=(const JsonTextWriter&) = delete;

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The key of the next member of the open object.
  void key(QStringView key);
  void key(QLatin1StringView key);
  void key(JsonKey key);
  // Whether `key` is written as it is, with no escape.
  static bool isPlainKey(QLatin1StringView key);

  void value(double number);
  void value(qint64 number);
  void value(int number) { value(qint64(number)); }
  void value(bool flag);
  void value(QStringView text);
  void value(const QString& text) { value(QStringView(text)); }
  void null();
  // A whole value, its objects' keys in QJsonObject order.
  void value(const QJsonValue& v);
  void value(const QJsonObject& object);
  void value(const QJsonArray& array);

  // A writer for a run of elements of the array open in `parent`, as if
  // written there after `elementsBefore` elements; its text goes back into
  // the parent through append(). Lets runs of one array be written on
  // several threads.
  static JsonTextWriter continuing(const JsonTextWriter& parent, qsizetype elementsBefore);
  // Adds the text of a writer made by continuing() that wrote `elements`
  // elements of the array open here.
  void append(JsonTextWriter&& run, qsizetype elements);

  // A string or key known to hold only printable ASCII other than '"',
  // '\\' and '/' (ids, raw enum values): copied without escaping.
  void plainValue(QLatin1StringView text);

  // Room for `bytes` more bytes of text, so that writing them moves
  // nothing.
  void reserve(qsizetype bytes) {
    if (capacity_ - used_ < bytes) grow(bytes);
  }
  qsizetype size() const { return used_; }

  bool hasNonFinite() const { return nonFinite_; }
  qsizetype indentedSize() const { return indentedSize_; }
  // The text; call once, after the top-level container is closed.
  QByteArray take();

  // The indented form of text this writer wrote (the same tokens), by one
  // pass over the bytes; `indentedSize` is its length, as indentedSize()
  // reported it.
  static QByteArray indent(QByteArrayView compact, qsizetype indentedSize);

 private:
  struct Level {
    qsizetype count = 0;  // members or elements written so far
  };

  void beforeValue();
  void open(char bracket);
  void close(char bracket);
  void putString(QStringView text);
  void putRaw(const char* text, qsizetype length);
  // Room for `bytes` more bytes at the end of the text; the pointer is
  // valid until the next call that writes.
  char* room(qsizetype bytes) {
    if (capacity_ - used_ < bytes) grow(bytes);
    return buffer_ + used_;
  }
  void grow(qsizetype bytes);
  void put(char c) {
    *room(1) = c;
    ++used_;
  }

  QByteArray out_;          // bytes [0, used_) are the text; the rest is spare room
  char* buffer_ = nullptr;  // out_.data()
  qsizetype capacity_ = 0;  // out_.size()
  qsizetype used_ = 0;
  std::vector<Level> levels_;
  bool afterKey_ = false;
  bool nonFinite_ = false;
  qsizetype indentedSize_ = 0;
};
