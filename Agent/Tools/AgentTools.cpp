#include "Agent/Tools/AgentTools.h"

#include "Agent/Resources/AgentResources.h"
#include "Agent/Tools/GradeInputFields.h"
#include "Agent/Tools/MotionControlFields.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

namespace AgentTools {

namespace {

QString sortedList(const QStringList& names) {
  QStringList list = names;
  std::sort(list.begin(), list.end());  // code-unit order: stable across launches
  return list.join(", ");
}

QString resourceText(const QString& path) {
  AgentResources::ensureLoaded();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QString buildSystemPrompt() {
  // The text files end without a line break; the generated lists sit
  // inside the KNOBS rule's sentence.
  QString prompt;
  prompt.reserve(69000);
  prompt += resourceText(":/prompt/head.txt");
  prompt += sortedList(MotionControlFields::numberFields());
  prompt += ". String fields: ";
  prompt += sortedList(MotionControlFields::stringFields());
  prompt += ". Spec fields (no layerIndex): ";
  prompt += sortedList(MotionControlFields::specFields());
  prompt += resourceText(":/prompt/tail.txt");
  return prompt;
}

}  // namespace

const QString& systemPrompt() {
  static const QString prompt = buildSystemPrompt();
  return prompt;
}

QJsonObject gradeProps(const QString& prefix) {
  QJsonObject out;
  for (const GradeInput::Field& row : GradeInput::fields())
    out.insert(row.name,
               QJsonObject{{"type", row.type}, {"description", prefix + row.description}});
  return out;
}

QJsonObject keyProps() {
  const char* rows[][3] = {
      {"keyHex", "string",
       "colorRange: the colour to pull, e.g. #4A90D9 for a sky. Sets the hue (and a sensible "
       "saturation floor)."},
      {"keyHue", "number",
       "colorRange: hue centre in degrees (0 red, 60 yellow, 120 green, 180 cyan, 240 blue, 300 "
       "magenta) if not using keyHex"},
      {"keyRange", "number",
       "colorRange: hue half-width in degrees (default 25; 15 is surgical, 40 is a family)"},
      {"keySatMin", "number", "colorRange: saturation floor 0..1 (default 0.15 — excludes greys)"},
      {"keySatMax", "number", "colorRange: saturation ceiling 0..1"},
      {"keyLumaMin", "number", "colorRange: luma floor 0..1"},
      {"keyLumaMax", "number", "colorRange: luma ceiling 0..1"},
      {"keySoftness", "number",
       "colorRange: feather of all three windows in colour space 0..1 (default 0.3)"},
  };
  QJsonObject out;
  for (const auto& row : rows) {
    out.insert(QString::fromUtf8(row[0]), QJsonObject{{"type", QString::fromUtf8(row[1])},
                                                      {"description", QString::fromUtf8(row[2])}});
  }
  return out;
}

}  // namespace AgentTools
