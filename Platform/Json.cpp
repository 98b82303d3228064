#include "Platform/Json.h"

#include <QRegularExpression>

#include <atomic>
#include <cmath>

JsonDecodeError::JsonDecodeError(QString p, QString r)
    : path(std::move(p)), reason(std::move(r)), what_(message().toUtf8()) {}

QString JsonDecodeError::message() const {
  return path.isEmpty() ? reason : path + QStringLiteral(": ") + reason;
}

const char* JsonDecodeError::what() const noexcept { return what_.constData(); }

QString joinPath(const QString& base, QStringView key) {
  if (base.isEmpty()) return key.toString();
  return base + QLatin1Char('.') + key.toString();
}

QString indexPath(const QString& base, qsizetype index) {
  return base + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

namespace {

[[noreturn]] void wrongType(const QString& path, const char* expected) {
  throw JsonDecodeError(path, QStringLiteral("expected %1").arg(QLatin1String(expected)));
}

// The conversions below take the key path as a function, called only to
// name a failure: reading a value never builds its path. They read a
// QJsonValue or, in place, a member of an object (QJsonValueConstRef).

template <class Value, class Path>
double toDouble(const Value& v, const Path& path) {
  if (!v.isDouble()) wrongType(path(), "a number");
  return v.toDouble();
}

template <class Value, class Path>
qint64 toInt(const Value& v, const Path& path) {
  if (!v.isDouble()) wrongType(path(), "an integer");
  const double d = v.toDouble();
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!std::isfinite(d) || std::floor(d) != d || d < -9223372036854775808.0 ||
      d >= 9223372036854775808.0)
    wrongType(path(), "an integer");
  return static_cast<qint64>(d);
}

template <class Value, class Path>
bool toBool(const Value& v, const Path& path) {
  if (!v.isBool()) wrongType(path(), "a Boolean");
  return v.toBool();
}

template <class Value, class Path>
QString toString(const Value& v, const Path& path) {
  if (!v.isString()) wrongType(path(), "a string");
  return v.toString();
}

template <class Value, class Path>
QUuid toUuid(const Value& v, const Path& path) {
  // Only the plain 36-character form; Qt would also take "{…}".
  const QString s = toString(v, path);
  const QUuid id = QUuid::fromString(s);
  if (s.size() != 36 ||
      (id.isNull() && s != QStringLiteral("00000000-0000-0000-0000-000000000000")))
    throw JsonDecodeError(path(), QStringLiteral("expected a UUID"));
  return id;
}

template <class Value, class Path>
QJsonObject toObject(const Value& v, const Path& path) {
  if (!v.isObject()) wrongType(path(), "an object");
  return v.toObject();
}

template <class Value, class Path>
QJsonArray toArray(const Value& v, const Path& path) {
  if (!v.isArray()) wrongType(path(), "an array");
  return v.toArray();
}

auto given(const QString& path) {
  return [&path]() -> const QString& { return path; };
}

}  // namespace

std::optional<QDateTime> internetDate(const QString& text, FractionalSeconds fraction) {
  static const QRegularExpression whole(
      QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
  static const QRegularExpression fractional(
      QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
  const bool dropped = fraction == FractionalSeconds::dropped;
  if (!(dropped ? fractional : whole).match(text).hasMatch()) return std::nullopt;
  QDateTime when = QDateTime::fromString(text, dropped ? Qt::ISODateWithMs : Qt::ISODate);
  if (!when.isValid()) return std::nullopt;
  when = when.toUTC();
  if (when.date().year() < 1 || when.date().year() > 9999) return std::nullopt;
  when.setTime(QTime(when.time().hour(), when.time().minute(), when.time().second()));
  return when;
}

double jsonDouble(const QJsonValue& v, const QString& path) { return toDouble(v, given(path)); }

qint64 jsonInt(const QJsonValue& v, const QString& path) { return toInt(v, given(path)); }

bool jsonBool(const QJsonValue& v, const QString& path) { return toBool(v, given(path)); }

QString jsonString(const QJsonValue& v, const QString& path) { return toString(v, given(path)); }

QUuid jsonUuid(const QJsonValue& v, const QString& path) { return toUuid(v, given(path)); }

QJsonObject jsonObject(const QJsonValue& v, const QString& path) {
  return toObject(v, given(path));
}

QJsonArray jsonArray(const QJsonValue& v, const QString& path) { return toArray(v, given(path)); }

// One step below a base path: a key, or an element when `index` >= 0. The
// base is the parent step's path, or `base` when there is no parent step.
struct JsonReader::Step {
  StepRef parent;
  QString base;
  QString key;
  qsizetype index = -1;

  QString build() const {
    const QString above = parent ? parent->build() : base;
    return index >= 0 ? indexPath(above, index) : joinPath(above, key);
  }
};

namespace {
std::atomic<JsonKeyProbe*> gProbe{nullptr};
}  // namespace

JsonKeyProbe::JsonKeyProbe() {
  JsonKeyProbe* none = nullptr;
  const bool alone = gProbe.compare_exchange_strong(none, this);
  Q_ASSERT_X(alone, "JsonKeyProbe", "one probe at a time");
  (void)alone;
}

JsonKeyProbe::~JsonKeyProbe() {
  JsonKeyProbe* self = this;
  gProbe.compare_exchange_strong(self, nullptr);
}

QSet<QString> JsonKeyProbe::keys() const {
  const std::lock_guard lock(mutex_);
  return keys_;
}

void JsonKeyProbe::note(const QString& path) {
  const std::lock_guard lock(mutex_);
  keys_.insert(path);
}

void JsonReader::noteKey(const QString& key) const {
  if (JsonKeyProbe* probe = gProbe.load(std::memory_order_acquire)) probe->note(pathOf(key));
}

JsonReader::JsonReader(QJsonObject object, QString path)
    : object_(std::move(object)), path_(std::move(path)) {}

JsonReader::JsonReader(QJsonObject object, StepRef step)
    : object_(std::move(object)), pending_(std::move(step)) {}

const QString& JsonReader::path() const {
  if (pending_) {
    path_ = pending_->build();
    pending_.reset();
  }
  return path_;
}

JsonReader::StepRef JsonReader::stepTo(const QString& key) const {
  if (pending_) return std::make_shared<const Step>(Step{pending_, {}, key});
  return std::make_shared<const Step>(Step{nullptr, path_, key});
}

std::optional<QJsonValueConstRef> JsonReader::present(const QString& key) const {
  noteKey(key);
  const auto it = object_.constFind(key);
  if (it == object_.constEnd()) return std::nullopt;
  const QJsonValue::Type type = it->type();
  if (type == QJsonValue::Null || type == QJsonValue::Undefined) return std::nullopt;
  return *it;
}

JsonReader JsonReader::childAt(const QString& key, const QJsonValueConstRef& value) const {
  return JsonReader(toObject(value, [&] { return pathOf(key); }), stepTo(key));
}

bool JsonReader::has(const QString& key) const {
  noteKey(key);
  const auto it = object_.constFind(key);
  return it != object_.constEnd() && !it->isNull() && !it->isUndefined();
}

void JsonReader::fail(const QString& key, const QString& reason) const {
  throw JsonDecodeError(pathOf(key), reason);
}

#define QOR_REQUIRE(key)                                     \
  const std::optional<QJsonValueConstRef> v = present(key);  \
  if (!v) fail(key, QStringLiteral("missing required key")); \
  const auto path = [&] { return pathOf(key); }

double JsonReader::requireDouble(const QString& key) const {
  QOR_REQUIRE(key);
  return toDouble(*v, path);
}

qint64 JsonReader::requireInt(const QString& key) const {
  QOR_REQUIRE(key);
  return toInt(*v, path);
}

bool JsonReader::requireBool(const QString& key) const {
  QOR_REQUIRE(key);
  return toBool(*v, path);
}

QString JsonReader::requireString(const QString& key) const {
  QOR_REQUIRE(key);
  return toString(*v, path);
}

QUuid JsonReader::requireUuid(const QString& key) const {
  QOR_REQUIRE(key);
  return toUuid(*v, path);
}

JsonReader JsonReader::requireObject(const QString& key) const {
  const std::optional<QJsonValueConstRef> v = present(key);
  if (!v) fail(key, QStringLiteral("missing required key"));
  return childAt(key, *v);
}

#undef QOR_REQUIRE

#define QOR_OPTIONAL(key, convert, otherwise)               \
  const std::optional<QJsonValueConstRef> v = present(key); \
  if (!v) return otherwise;                                 \
  return convert(*v, [&] { return pathOf(key); })

double JsonReader::doubleOr(const QString& key, double fallback) const {
  QOR_OPTIONAL(key, toDouble, fallback);
}

qint64 JsonReader::intOr(const QString& key, qint64 fallback) const {
  QOR_OPTIONAL(key, toInt, fallback);
}

bool JsonReader::boolOr(const QString& key, bool fallback) const {
  QOR_OPTIONAL(key, toBool, fallback);
}

QString JsonReader::stringOr(const QString& key, const QString& fallback) const {
  QOR_OPTIONAL(key, toString, fallback);
}

QUuid JsonReader::uuidOr(const QString& key, const QUuid& fallback) const {
  QOR_OPTIONAL(key, toUuid, fallback);
}

std::optional<double> JsonReader::optionalDouble(const QString& key) const {
  QOR_OPTIONAL(key, toDouble, std::nullopt);
}

std::optional<qint64> JsonReader::optionalInt(const QString& key) const {
  QOR_OPTIONAL(key, toInt, std::nullopt);
}

std::optional<bool> JsonReader::optionalBool(const QString& key) const {
  QOR_OPTIONAL(key, toBool, std::nullopt);
}

std::optional<QString> JsonReader::optionalString(const QString& key) const {
  QOR_OPTIONAL(key, toString, std::nullopt);
}

std::optional<QUuid> JsonReader::optionalUuid(const QString& key) const {
  QOR_OPTIONAL(key, toUuid, std::nullopt);
}

#undef QOR_OPTIONAL

std::optional<JsonReader> JsonReader::optionalObject(const QString& key) const {
  const std::optional<QJsonValueConstRef> v = present(key);
  if (!v) return std::nullopt;
  return childAt(key, *v);
}

std::optional<JsonReader::Elements> JsonReader::optionalElements(const QString& key) const {
  const std::optional<QJsonValueConstRef> v = present(key);
  if (!v) return std::nullopt;
  Elements elements;
  elements.array_ = toArray(*v, [&] { return pathOf(key); });
  elements.list_ = stepTo(key);
  return elements;
}

JsonReader::Elements JsonReader::elementsOr(const QString& key) const {
  return optionalElements(key).value_or(Elements{});
}

JsonReader JsonReader::Elements::at(qsizetype index) const {
  StepRef step = std::make_shared<const Step>(Step{list_, {}, {}, index});
  const QJsonValue v = array_.at(index);
  if (!v.isObject()) wrongType(step->build(), "an object");
  return JsonReader(v.toObject(), std::move(step));
}

std::optional<QString> findNonFinite(const QJsonValue& value, const QString& path) {
  if (value.isDouble()) {
    if (!std::isfinite(value.toDouble())) return path;
    return std::nullopt;
  }
  if (value.isArray()) {
    const QJsonArray a = value.toArray();
    for (qsizetype i = 0; i < a.size(); ++i)
      if (auto bad = findNonFinite(a.at(i), indexPath(path, i))) return bad;
    return std::nullopt;
  }
  if (value.isObject()) {
    const QJsonObject o = value.toObject();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
      if (auto bad = findNonFinite(it.value(), joinPath(path, it.key()))) return bad;
  }
  return std::nullopt;
}
