// Every input schema is checked by a real JSON Schema (draft 2020-12)
// validator, and inputs built from each schema pass it while broken ones
// fail. The validator runs once, in a python3 child process, over all tools.

#include "Agent/Executor/ToolCatalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const char* kValidator = R"PY(
import json, sys
from jsonschema import Draft202012Validator
from jsonschema.exceptions import SchemaError
out = {}
for case in json.load(sys.stdin):
    res = {"schemaError": None, "valid": [], "invalid": []}
    try:
        Draft202012Validator.check_schema(case["schema"])
        v = Draft202012Validator(case["schema"])
        res["valid"] = [[e.message for e in v.iter_errors(s)] for s in case["valid"]]
        res["invalid"] = [not v.is_valid(s) for s in case["invalid"]]
    except SchemaError as e:
        res["schemaError"] = e.message
    out[case["name"]] = res
json.dump(out, sys.stdout)
)PY";

QString firstType(const QJsonObject& schema) {
  const QJsonValue type = schema.value("type");
  return type.isArray() ? type.toArray().first().toString() : type.toString();
}

// A value that the schema accepts. `full` fills every spelled-out property,
// otherwise only the required ones.
QJsonValue sample(const QJsonObject& schema, bool full) {
  if (schema.contains("enum")) return schema.value("enum").toArray().first();
  const QString type = firstType(schema);
  if (type == "string") return "x";
  if (type == "number") return 1.5;
  if (type == "integer") return 2;
  if (type == "boolean") return true;
  if (type == "array") {
    if (!schema.contains("items")) return QJsonArray{"x"};
    return QJsonArray{sample(schema.value("items").toObject(), full)};
  }
  QJsonObject out;
  const QJsonObject props = schema.value("properties").toObject();
  QStringList keys;
  for (const QJsonValue& r : schema.value("required").toArray()) keys.append(r.toString());
  if (full) keys = props.keys();
  for (const QString& key : keys) out.insert(key, sample(props.value(key).toObject(), full));
  return out;
}

// A value of the wrong JSON type for the schema.
QJsonValue wrongType(const QJsonObject& schema) {
  const QString type = firstType(schema);
  if (type == "string" || type == "boolean") return 7;
  return "not the right type";
}

QJsonObject runValidator(const QJsonArray& cases) {
  QProcess python;
  python.start("python3", {"-c", QString::fromUtf8(kValidator)});
  if (!python.waitForStarted()) return {};
  python.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
  python.closeWriteChannel();
  python.waitForFinished(60000);
  const QByteArray err = python.readAllStandardError();
  if (!err.isEmpty()) ADD_FAILURE() << err.constData();
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

}  // namespace

TEST(SchemaValidation, EverySchemaIsValidAndAcceptsInputsBuiltFromIt) {
  QJsonArray cases;
  for (const QJsonValue& v : ToolCatalogue::definitions()) {
    const QJsonObject def = v.toObject();
    if (!def.contains("input_schema")) continue;
    const QJsonObject schema = def.value("input_schema").toObject();
    const QJsonObject props = schema.value("properties").toObject();
    QJsonArray valid{sample(schema, false), sample(schema, true)};
    QJsonArray invalid;
    const QJsonArray required = schema.value("required").toArray();
    if (!required.isEmpty()) {
      QJsonObject missing = sample(schema, true).toObject();
      missing.remove(required.first().toString());
      invalid.append(missing);
    }
    for (auto it = props.begin(); it != props.end(); ++it) {
      QJsonObject broken = sample(schema, false).toObject();
      broken.insert(it.key(), wrongType(it.value().toObject()));
      invalid.append(broken);
    }
    cases.append(QJsonObject{
        {"name", def.value("name")}, {"schema", schema}, {"valid", valid}, {"invalid", invalid}});
  }
  ASSERT_EQ(cases.size(), 116);

  const QJsonObject results = runValidator(cases);
  ASSERT_EQ(results.size(), 116) << "python3 with jsonschema must be installed";
  for (auto it = results.begin(); it != results.end(); ++it) {
    const QJsonObject r = it.value().toObject();
    EXPECT_TRUE(r.value("schemaError").isNull())
        << qPrintable(it.key()) << ": " << qPrintable(r.value("schemaError").toString());
    for (const QJsonValue& errors : r.value("valid").toArray())
      EXPECT_TRUE(errors.toArray().isEmpty())
          << qPrintable(it.key()) << ": " << qPrintable(QJsonDocument(errors.toArray()).toJson());
    int i = 0;
    for (const QJsonValue& rejected : r.value("invalid").toArray())
      EXPECT_TRUE(rejected.toBool()) << qPrintable(it.key()) << " broken input #" << i++;
  }
}

TEST(SchemaValidation, BehindSubjectTakesWordsOrBooleans) {
  QJsonArray cases;
  for (const QString tool : {"add_text", "update_text"}) {
    QJsonObject schema;
    for (const QJsonValue& v : ToolCatalogue::definitions()) {
      if (v.toObject().value("name").toString() == tool)
        schema = v.toObject().value("input_schema").toObject();
    }
    const QJsonObject base =
        tool == "add_text" ? QJsonObject{{"content", "Title"}} : QJsonObject{{"textId", "t1"}};
    QJsonArray valid, invalid;
    for (const QJsonValue& value :
         {QJsonValue(true), QJsonValue(false), QJsonValue("person"), QJsonValue("the red bag")}) {
      QJsonObject input = base;
      input.insert("behindSubject", value);
      valid.append(input);
    }
    for (const QJsonValue& value : {QJsonValue(3), QJsonValue(QJsonArray{"person"})}) {
      QJsonObject input = base;
      input.insert("behindSubject", value);
      invalid.append(input);
    }
    cases.append(
        QJsonObject{{"name", tool}, {"schema", schema}, {"valid", valid}, {"invalid", invalid}});
  }
  const QJsonObject results = runValidator(cases);
  ASSERT_EQ(results.size(), 2);
  for (auto it = results.begin(); it != results.end(); ++it) {
    for (const QJsonValue& errors : it.value().toObject().value("valid").toArray())
      EXPECT_TRUE(errors.toArray().isEmpty()) << qPrintable(it.key());
    for (const QJsonValue& rejected : it.value().toObject().value("invalid").toArray())
      EXPECT_TRUE(rejected.toBool()) << qPrintable(it.key());
  }
}
