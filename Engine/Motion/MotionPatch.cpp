#include "Engine/Motion/MotionPatch.h"

#include <QJsonValue>

#include <limits>
#include <optional>

namespace MotionPatch {

namespace {

// Raised inside one operation; apply() prefixes it with the operation.
struct Failure {
  QString description;
};

enum class Op { add, replace, remove };

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// A base-10 array index with an optional sign, not negative; nullopt for
// anything else (including values too large for 64 bits).
std::optional<qint64> arrayIndex(const QString& key) {
  qsizetype at = 0;
  bool negative = false;
  if (at < key.size() && (key[at] == QLatin1Char('+') || key[at] == QLatin1Char('-'))) {
    negative = key[at] == QLatin1Char('-');
    ++at;
  }
  if (at == key.size()) return std::nullopt;
  qint64 value = 0;
  for (; at < key.size(); ++at) {
    const char16_t c = key[at].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    if (value > (std::numeric_limits<qint64>::max() - (c - u'0')) / 10) return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  if (negative && value != 0) return std::nullopt;
  return value;
}

QJsonValue applying(Op op, const QStringList& tokens, qsizetype depth, const QJsonValue& value,
                    const QJsonValue& node);

QJsonValue applyToObject(Op op, const QStringList& tokens, qsizetype depth, const QJsonValue& value,
                         QJsonObject object) {
  const QString& key = tokens[depth];
  const bool last = depth + 1 == tokens.size();
  if (!last) {
    const auto member = object.constFind(key);
    if (member == object.constEnd()) throw Failure{QStringLiteral("no field ") + quoted(key)};
    object.insert(key, applying(op, tokens, depth + 1, value, *member));
  } else if (op == Op::remove) {
    if (!object.contains(key)) throw Failure{QStringLiteral("no field ") + quoted(key)};
    object.remove(key);
  } else {
    object.insert(key, value);
  }
  return object;
}

QJsonValue applyToArray(Op op, const QStringList& tokens, qsizetype depth, const QJsonValue& value,
                        QJsonArray array) {
  const QString& key = tokens[depth];
  const bool last = depth + 1 == tokens.size();
  const qint64 n = array.size();
  qint64 index = n;
  if (key == QLatin1String("-")) {
    if (!last || op != Op::add) throw Failure{quoted(QStringLiteral("-")) + " only appends"};
  } else {
    const std::optional<qint64> parsed = arrayIndex(key);
    if (!parsed) throw Failure{quoted(key) + " is not an array index"};
    index = *parsed;
  }
  const auto outOfRange = [&] {
    return Failure{QStringLiteral("index %1 out of range (%2 items)").arg(index).arg(n)};
  };
  if (!last) {
    if (index >= n) throw outOfRange();
    array.replace(qsizetype(index), applying(op, tokens, depth + 1, value, array.at(index)));
  } else if (op == Op::add) {
    if (index > n)
      throw Failure{QStringLiteral("index %1 past the end (%2 items)").arg(index).arg(n)};
    array.insert(qsizetype(index), value);
  } else {
    if (index >= n) throw outOfRange();
    if (op == Op::replace)
      array.replace(qsizetype(index), value);
    else
      array.removeAt(qsizetype(index));
  }
  return array;
}

QJsonValue applying(Op op, const QStringList& tokens, qsizetype depth, const QJsonValue& value,
                    const QJsonValue& node) {
  if (depth == tokens.size()) {
    if (op == Op::remove) throw Failure{QStringLiteral("cannot remove the whole spec")};
    return value;
  }
  if (node.isObject()) return applyToObject(op, tokens, depth, value, node.toObject());
  if (node.isArray()) return applyToArray(op, tokens, depth, value, node.toArray());
  throw Failure{quoted(tokens[depth]) + " addresses into a value that is not an object or array"};
}

std::optional<Op> opNamed(const QJsonValue& value) {
  const QString name = value.toString();  // not a string: empty
  if (name == QLatin1String("add")) return Op::add;
  if (name == QLatin1String("replace")) return Op::replace;
  if (name == QLatin1String("remove")) return Op::remove;
  return std::nullopt;
}

}  // namespace

QJsonObject tree(const MotionSpec& spec) { return spec.toJson(); }

std::optional<QStringList> tokens(const QString& path) {
  if (path.isEmpty() || path == QLatin1String("/")) return QStringList{};
  if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
  QStringList pieces = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
  pieces.removeFirst();
  for (QString& piece : pieces) {
    piece.replace(QLatin1String("~1"), QLatin1String("/"));
    piece.replace(QLatin1String("~0"), QLatin1String("~"));
  }
  return pieces;
}

Result apply(const QJsonArray& patch, const QJsonObject& original) {
  QJsonValue current = original;
  for (qsizetype i = 0; i < patch.size(); ++i) {
    const QString at = QStringLiteral("patch[%1]").arg(i);
    const QJsonObject operation = patch.at(i).toObject();
    const std::optional<Op> op = opNamed(operation.value(QLatin1String("op")));
    if (!op) return {{}, at + ": op must be add, replace or remove"};
    const QJsonValue pathValue = operation.value(QLatin1String("path"));
    if (!pathValue.isString()) return {{}, at + ": path is required (e.g. /layers/0/x)"};
    const QString path = pathValue.toString();
    const QString opName = operation.value(QLatin1String("op")).toString();
    if (*op != Op::remove && !operation.contains(QLatin1String("value")))
      return {{}, at + ": " + opName + " needs a value"};
    // A pointer must begin with "/": "layers/0/x" is refused rather than
    // read as the whole document.
    const std::optional<QStringList> pointer = tokens(path);
    if (!pointer)
      return {{}, at + ": path must begin with \"/\" (e.g. /layers/0/x), got " + quoted(path)};
    try {
      current = applying(*op, *pointer, 0, operation.value(QLatin1String("value")), current);
    } catch (const Failure& failure) {
      return {{}, at + " " + opName + " " + path + ": " + failure.description};
    }
  }
  if (!current.isObject()) return {{}, QStringLiteral("the patched spec is no longer an object")};
  return {current.toObject(), {}};
}

}  // namespace MotionPatch
