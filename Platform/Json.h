#pragma once
// Tolerant JSON reading with key paths, shared by every stored record.
//
// Rules every reader follows:
// - a missing key or a JSON null takes the field's default (the *Or and
//   optional* readers); required keys use the require* readers;
// - a present value of the wrong JSON type fails;
// - an integral JSON number is accepted for a double field; a number with a
//   fraction (or outside the 64-bit range) fails an integer field;
// - failures throw JsonDecodeError naming the full key path of the value,
//   e.g. "clips[3].sourceStart: missing required key". Top-level decode
//   functions catch it and turn it into their own result.
//
// Writing: records build QJsonObjects directly; before a document leaves
// the process, `findNonFinite` rejects NaN and infinities, which JSON cannot
// carry.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct JsonDecodeError : std::exception {
  JsonDecodeError(QString path, QString reason);
  QString path;             // "clips[3].sourceStart"; empty for the document itself
  QString reason;           // "missing required key"
  QString message() const;  // "clips[3].sourceStart: missing required key"
  const char* what() const noexcept override;

 private:
  QByteArray what_;
};

// Path helpers: joinPath("clips[3]", "sourceStart") == "clips[3].sourceStart",
// indexPath("clips", 3) == "clips[3]".
QString joinPath(const QString& base, QStringView key);
QString indexPath(const QString& base, qsizetype index);

// Conversions of one JSON value at `path`; each throws JsonDecodeError when
// the value has the wrong type.
// An internet date-time in UTC: a date, a time and a zone ("Z" or an
// offset), nothing else. With `fractionalSeconds` a fraction is accepted
// and dropped; without it, it makes the text no date. A date whose UTC year
// falls outside 1 to 9999 has no text to be written back in, so it is no
// date either.
enum class FractionalSeconds { refused, dropped };
std::optional<QDateTime> internetDate(const QString& text,
                                      FractionalSeconds fraction = FractionalSeconds::refused);

double jsonDouble(const QJsonValue& v, const QString& path);
qint64 jsonInt(const QJsonValue& v, const QString& path);
bool jsonBool(const QJsonValue& v, const QString& path);
QString jsonString(const QJsonValue& v, const QString& path);
QUuid jsonUuid(const QJsonValue& v, const QString& path);
QJsonObject jsonObject(const QJsonValue& v, const QString& path);
QJsonArray jsonArray(const QJsonValue& v, const QString& path);

// For tests of the record writers: while a probe lives, every key that any
// reader asks for (through has, value or any typed read, present or not, on
// any thread) is recorded with its full key path, e.g. "clips[0].gain". One
// probe at a time; without one, asking costs one atomic load.
class JsonKeyProbe {
 public:
  JsonKeyProbe();
  ~JsonKeyProbe();
  JsonKeyProbe(const JsonKeyProbe&) = delete;
  JsonKeyProbe& operator=(const JsonKeyProbe&) = delete;

  QSet<QString> keys() const;

 private:
  friend class JsonReader;
  void note(const QString& path);

  mutable std::mutex mutex_;  // guards keys_
  QSet<QString> keys_;
};

// Thread contract: a reader is used on one thread at a time (its key path
// is built on first use and kept). `elementsOr` hands out the readers of a
// list's objects, which may be made and used on several threads at once.
//
// Key paths cost nothing until a failure names one: a reader made below
// another (an object under a key, an element of a list) keeps a shared
// step to its parent's path and builds the text only when asked.
class JsonReader {
  struct Step;
  using StepRef = std::shared_ptr<const Step>;

 public:
  explicit JsonReader(QJsonObject object, QString path = {});

  const QJsonObject& object() const { return object_; }
  const QString& path() const;
  QString pathOf(QStringView key) const { return joinPath(path(), key); }

  // Present and not null.
  bool has(const QString& key) const;
  QJsonValue value(const QString& key) const {
    noteKey(key);
    return object_.value(key);
  }

  [[noreturn]] void fail(const QString& key, const QString& reason) const;

  double requireDouble(const QString& key) const;
  qint64 requireInt(const QString& key) const;
  bool requireBool(const QString& key) const;
  QString requireString(const QString& key) const;
  QUuid requireUuid(const QString& key) const;
  JsonReader requireObject(const QString& key) const;

  double doubleOr(const QString& key, double fallback) const;
  qint64 intOr(const QString& key, qint64 fallback) const;
  bool boolOr(const QString& key, bool fallback) const;
  QString stringOr(const QString& key, const QString& fallback) const;
  QUuid uuidOr(const QString& key, const QUuid& fallback) const;

  std::optional<double> optionalDouble(const QString& key) const;
  std::optional<qint64> optionalInt(const QString& key) const;
  std::optional<bool> optionalBool(const QString& key) const;
  std::optional<QString> optionalString(const QString& key) const;
  std::optional<QUuid> optionalUuid(const QString& key) const;
  std::optional<JsonReader> optionalObject(const QString& key) const;

  // The objects of the list under `key`, each read through its own reader
  // on demand, in any order and from any thread. Missing or null gives an
  // empty list; a present non-array fails at once, an element that is not
  // an object fails when `at` reaches it ("list[2]: expected an object").
  class Elements {
   public:
    qsizetype size() const { return array_.size(); }
    JsonReader at(qsizetype index) const;

   private:
    friend class JsonReader;
    QJsonArray array_;
    StepRef list_;
  };
  Elements elementsOr(const QString& key) const;

  // A list of elements, each read by `read(value, elementPath)`; missing or
  // null gives `fallback`.
  template <class T>
  QList<T> listOr(const QString& key,
                  const std::function<T(const QJsonValue&, const QString&)>& read,
                  QList<T> fallback = {}) const {
    if (!has(key)) return fallback;
    const QString base = pathOf(key);
    const QJsonArray array = jsonArray(object_.value(key), base);
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) out.append(read(array.at(i), indexPath(base, i)));
    return out;
  }

  // Same for a list of objects, each read through a JsonReader.
  template <class T>
  QList<T> objectListOr(const QString& key, const std::function<T(const JsonReader&)>& read,
                        QList<T> fallback = {}) const {
    const std::optional<Elements> elements = optionalElements(key);
    if (!elements) return fallback;
    QList<T> out;
    out.reserve(elements->size());
    for (qsizetype i = 0; i < elements->size(); ++i) out.append(read(elements->at(i)));
    return out;
  }

 private:
  JsonReader(QJsonObject object, StepRef step);
  // Tells a live JsonKeyProbe that `key` was asked for.
  void noteKey(const QString& key) const;
  // The value under `key` when present and not null.
  std::optional<QJsonValueConstRef> present(const QString& key) const;
  std::optional<Elements> optionalElements(const QString& key) const;
  // The step from this reader's path to `key`.
  StepRef stepTo(const QString& key) const;
  JsonReader childAt(const QString& key, const QJsonValueConstRef& value) const;

  QJsonObject object_;
  mutable QString path_;
  mutable StepRef pending_;  // when set, path_ is still to be built from it
};

// The key path of the first NaN or infinity inside `value`, or nullopt when
// every number is finite.
std::optional<QString> findNonFinite(const QJsonValue& value, const QString& path = {});
