#include "Agent/Executor/Tools/Support/EditToolSupport.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"

#include <cmath>

namespace EditTools {

namespace {

template <class List>
int indexByText(const List& list, const QString& text) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (ToolInput::matchesIdText(text, list.at(i).id)) return int(i);
  return -1;
}

}  // namespace

QJsonObject stoppedError() {
  return ToolOutput::error(
      QStringLiteral("The call was stopped before it applied — nothing changed."));
}

int clipIndexByText(const ProjectState& state, const QString& text) {
  return indexByText(state.clips, text);
}
int audioIndexByText(const ProjectState& state, const QString& text) {
  return indexByText(state.audio, text);
}
int motionIndexByText(const ProjectState& state, const QString& text) {
  return indexByText(state.motions, text);
}
int assetIndexByText(const ProjectState& state, const QString& text) {
  return indexByText(state.library, text);
}

std::optional<double> mediaLength(const ProjectState& state, const QUrl& url) {
  for (const MediaAsset& asset : state.library)
    if (asset.url == url) return asset.duration;
  return std::nullopt;
}

QString formatFPS(double rate) {
  if (rate == std::round(rate)) return QString::number(qint64(std::round(rate)));
  return QString::asprintf("%.3f", rate);
}

}  // namespace EditTools
