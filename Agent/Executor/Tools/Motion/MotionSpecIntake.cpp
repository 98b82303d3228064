#include "Agent/Executor/Tools/Motion/MotionSpecIntake.h"

#include "Engine/Model/ModelJson.h"
#include "Engine/Motion/MotionAddressing.h"
#include "Engine/Motion/MotionEasingDefaults.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/Json.h"

#include <QHash>

#include <algorithm>

namespace MotionSpecIntake {

namespace {

const QString kControlsHeader = QStringLiteral("spec.controls invalid — fix and resend:");
const QString kLintHeader =
    QStringLiteral("spec refused by motion lint — fix and resend (nothing was written):");

QString bulleted(const QString& header, const QStringList& lines) {
  QString text = header;
  for (const QString& line : lines) text += QStringLiteral("\n- ") + line;
  return text;
}

QString addressText(const QList<int>& address) {
  QStringList parts;
  for (int i : address) parts.append(QString::number(i));
  return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// The problems of one control, in check order.
QStringList controlProblems(const MotionControl& c, const MotionSpec& spec) {
  const QString lead = QStringLiteral("control \"") + c.id + QStringLiteral("\": ");
  const bool number = c.type == u"number";
  if (!number && c.type != u"color" && c.type != u"select")
    return {lead + QStringLiteral("unknown type \"") + c.type +
            QStringLiteral("\" (number | color | select)")};
  QStringList lines;
  if (number && !c.numberValue)
    lines.append(lead +
                 QStringLiteral("number controls need numberValue (the value you authored)"));
  if (!number && !c.stringValue)
    lines.append(lead + c.type + QStringLiteral(" controls need stringValue"));
  if (c.targets.isEmpty()) {
    lines.append(lead + QStringLiteral("no targets — it would do nothing"));
    return lines;
  }
  for (const MotionControl::Target& t : c.targets) {
    QList<int> address;
    if (t.path && !t.path->isEmpty())
      address = *t.path;
    else if (t.layerIndex)
      address = {*t.layerIndex};
    if (address.isEmpty()) {
      if (!MotionSpec::controlSpecFields().contains(t.field)) {
        QStringList names = MotionSpec::controlSpecFields();
        names.sort();
        lines.append(lead + QStringLiteral("spec-level field must be one of ") +
                     names.join(QStringLiteral(", ")));
      }
      continue;
    }
    if (!MotionAddressing::layer(spec, address)) {
      lines.append(lead + QStringLiteral("target ") + addressText(address) +
                   QStringLiteral(" doesn't point at a layer (") +
                   QString::number(spec.layers.size()) + QStringLiteral(" top-level layers)"));
      continue;
    }
    const QStringList& fields =
        number ? MotionLayer::controlNumberFields() : MotionLayer::controlStringFields();
    if (!fields.contains(t.field))
      lines.append(lead + u'"' + t.field + QStringLiteral("\" is not a ") + c.type +
                   QStringLiteral("-controllable layer field"));
  }
  return lines;
}

bool hasWebLayer(const MotionSpec& spec) {
  for (const MotionLayer& top : spec.layers)
    for (const MotionLayer& layer : MotionAddressing::allLayers(top))
      if (layer.kind == MotionLayer::Kind::web) return true;
  return false;
}

}  // namespace

QSizeF canvas(const ProjectState& state) { return canvasRatioRenderSize(state.ratio); }

QString accent(const ProjectState& state) {
  if (state.brand && state.brand->accentHex) return *state.brand->accentHex;
  return kDefaultAccent;
}

DesignTokens tokens(const ProjectState& state) {
  DesignTokens sheet;
  sheet.accent = accent(state);
  sheet.frameHeight = std::max(1.0, canvas(state).height());
  return sheet;
}

SpecDecode decodeMotionSpec(const ProjectState& state, const QJsonObject& spec,
                            const std::optional<QString>& description) {
  SpecDecode out;
  QJsonObject tree = tokens(state).resolve(spec);
  MotionDefaults::applyAgentEasing(tree);
  // JSON cannot carry NaN or infinities.
  if (findNonFinite(tree)) {
    out.refusal = QStringLiteral("spec is not valid JSON");
    return out;
  }
  MotionSpec decoded;
  try {
    decoded = MotionSpec::fromJson(JsonReader(tree));
  } catch (const JsonDecodeError& error) {
    out.refusal = QStringLiteral("spec invalid: ") + error.message();
    return out;
  }
  if (const std::optional<QString> controls = validateControls(decoded)) {
    out.refusal = *controls;
    return out;
  }
  const QList<MotionIssue> issues =
      MotionLint::check(decoded, canvas(state), kLintFps, description);
  QStringList errors;
  for (const MotionIssue& issue : issues) {
    if (issue.severity != u"error") continue;
    QString line = issue.rule;
    if (issue.layer) line += QStringLiteral(" (layer ") + QString::number(*issue.layer) + u')';
    errors.append(line + QStringLiteral(": ") + issue.fix);
  }
  if (!errors.isEmpty()) {
    out.refusal = bulleted(kLintHeader, errors);
    return out;
  }
  out.spec = std::move(decoded);
  out.warnings = issues;
  return out;
}

std::optional<QString> validateControls(const MotionSpec& spec) {
  QStringList lines;
  for (const MotionControl& control : spec.controls) lines += controlProblems(control, spec);
  if (lines.isEmpty()) return std::nullopt;
  return bulleted(kControlsHeader, lines);
}

QJsonArray issuesJson(const QList<MotionIssue>& issues) {
  QJsonArray out;
  for (const MotionIssue& issue : issues) out.append(issue.toJson());
  return out;
}

QCoro::Task<QStringList> bakeWebLayers(QPointer<ProjectStore> store, MotionSpec spec) {
  if (!hasWebLayer(spec) || !store) co_return QStringList{};
  const ProjectState state = store->state();
  // Library ids in their canonical text; the first asset of an id wins.
  QHash<QString, QUrl> urls;
  for (const MediaAsset& asset : state.library)
    if (const QString id = uuidText(asset.id); !urls.contains(id)) urls.insert(id, asset.url);
  WebMotionBaker::AssetURLProvider assets = [urls](const QString& id) -> std::optional<QUrl> {
    const auto it = urls.constFind(id);
    if (it == urls.constEnd()) return std::nullopt;
    return *it;
  };
  QCoro::Task<QStringList> baking =
      WebMotionBaker::bakeAll(std::move(spec), canvas(state), std::move(assets), {});
  co_return co_await std::move(baking);
}

}  // namespace MotionSpecIntake
