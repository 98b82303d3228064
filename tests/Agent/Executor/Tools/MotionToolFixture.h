#pragma once
// Small motion documents in the JSON form the model writes: a text layer
// that arrives, holds and leaves (passes the lint), a layer that never moves
// (refused by it), and a one-frame web layer; plus the tool harness.

#include "Agent/Executor/Tools/ToolHarness.h"
#include "Engine/Model/ModelJson.h"

#include <QJsonArray>
#include <QJsonObject>

namespace motiontest {

using namespace tooltest;

inline QJsonObject ramp(const char* property, double from, double to, double start, double end) {
  return QJsonObject{
      {"property", property}, {"from", from}, {"to", to}, {"startSec", start}, {"endSec", end}};
}

// Arrives over `entrance` seconds, leaves over the last 0.4 s of `duration`.
inline QJsonObject textLayer(const QString& text, const QString& color = "#FFFFFF",
                             double duration = 4, double entrance = 0.5) {
  return QJsonObject{{"kind", "text"},
                     {"text", text},
                     {"x", 0.5},
                     {"y", 0.5},
                     {"sizeRel", 0.08},
                     {"colorHex", color},
                     {"animations", QJsonArray{ramp("opacity", 0, 1, 0, entrance),
                                               ramp("opacity", 1, 0, duration - 0.4, duration)}}};
}

inline QJsonObject specOf(QJsonArray layers, double duration = 4) {
  return QJsonObject{
      {"durationSeconds", duration}, {"background", "transparent"}, {"layers", layers}};
}

// One text layer that passes the lint.
inline QJsonObject goodSpec(double duration = 4, const QString& color = "#FFFFFF") {
  return specOf({textLayer("Hello", color, duration)}, duration);
}

// A layer that never changes: the lint refuses it.
inline QJsonObject staticSpec() {
  return specOf({QJsonObject{{"kind", "text"}, {"text", "Still"}, {"x", 0.5}, {"y", 0.5}}});
}

// A web layer of three frames at 12 fps (cheap to bake) over a text layer.
inline QJsonObject webSpec(const QString& tag) {
  const QString html = QStringLiteral(
                           "<html><body style=\"margin:0;background:transparent\"><div "
                           "data-qor-text=\"Label\" style=\"position:absolute;left:20%;top:20%;"
                           "width:60%;height:60%;background:#3366FF;color:#fff\">") +
                       tag + QStringLiteral("</div></body></html>");
  QJsonObject web{{"kind", "web"},          {"html", html}, {"webFps", 12},
                  {"webDurationSec", 0.25}, {"x", 0.5},     {"y", 0.5}};
  web.insert("animations",
             QJsonArray{ramp("opacity", 0, 1, 0, 0.5), ramp("opacity", 1, 0, 3.6, 4)});
  return specOf({web});
}

inline QJsonObject motionClipInput(const QString& name, const QJsonObject& spec) {
  return QJsonObject{{"name", name}, {"spec", spec}};
}

inline QJsonArray patchOf(std::initializer_list<QJsonObject> ops) {
  QJsonArray a;
  for (const QJsonObject& op : ops) a.append(op);
  return a;
}

}  // namespace motiontest
