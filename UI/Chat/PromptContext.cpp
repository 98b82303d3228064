#include "UI/Chat/PromptContext.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Model/ProjectState.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace PromptContext {

namespace {

QString quoted(const QString& name) { return QStringLiteral("“") + name + QStringLiteral("”"); }

QString elementTitle(const MotionFocusTarget& focus) {
  // The motion document's layer names are not reachable from here yet; the
  // marked element's label, else the generic word.
  if (focus.element && !focus.element->isEmpty()) return *focus.element;
  return QStringLiteral("element");
}

}  // namespace

std::optional<Selection> selection(const ProjectState& state, const EditorUIState& ui) {
  const QSet<QUuid>& ids = ui.selectedIDs();
  if (ids.size() >= 2) {
    QStringList names;
    for (qsizetype i = 0; i < state.motions.size(); ++i)
      if (ids.contains(state.motions[i].id)) names.append(state.motions[i].name);
    for (const VideoClip& c : state.clips)
      if (ids.contains(c.id)) names.append(c.name);
    for (const AudioClip& a : state.audio)
      if (ids.contains(a.id)) names.append(a.name);
    const QString count = QString::number(ids.size());
    QString detail = count + QStringLiteral(" items selected (") + names.mid(0, 5).join(", ");
    if (names.size() > 5) detail += QStringLiteral(", …");
    QStringList idTexts;
    for (const QUuid& id : ids) idTexts.append(uuidText(id));
    detail += QStringLiteral(") with ids: ") + idTexts.join(", ");
    return Selection{count + QStringLiteral(" items"), QStringLiteral("square.stack"), detail};
  }
  if (!ui.primaryClipID()) return std::nullopt;
  const QUuid id = *ui.primaryClipID();
  const QString idText = uuidText(id);
  for (qsizetype i = 0; i < state.motions.size(); ++i) {
    const MotionClip& m = state.motions[i];
    if (m.id != id) continue;
    const auto& focus = ui.motionFocus();
    if (focus && focus->motionID == id) {
      const QString title = elementTitle(*focus);
      return Selection{m.name + QStringLiteral(" › ") + title, QStringLiteral("scope"),
                       QStringLiteral("the ") + title + QStringLiteral(" in the motion clip ") +
                           quoted(m.name) + QStringLiteral(" (id ") + idText + QStringLiteral(")")};
    }
    return Selection{m.name, QStringLiteral("textformat"),
                     QStringLiteral("the motion clip ") + quoted(m.name) + QStringLiteral(" (id ") +
                         idText + QStringLiteral(") on V") + QString::number(m.track + 1)};
  }
  for (const VideoClip& c : state.clips)
    if (c.id == id)
      return Selection{c.name, QStringLiteral("film"),
                       QStringLiteral("the clip ") + quoted(c.name) + QStringLiteral(" (id ") +
                           idText + QStringLiteral(") on V") + QString::number(c.track + 1)};
  for (const AudioClip& a : state.audio)
    if (a.id == id)
      return Selection{a.name, QStringLiteral("waveform"),
                       QStringLiteral("the audio item ") + quoted(a.name) +
                           QStringLiteral(" (id ") + idText + QStringLiteral(") on A") +
                           QString::number(a.track + 1)};
  return std::nullopt;
}

Message message(const std::optional<Selection>& selection, const std::optional<QUrl>& reference) {
  std::optional<QString> line;
  if (selection)
    line = QStringLiteral("The user has ") + selection->detail +
           QStringLiteral(" selected. When their message could refer to it, act on that one.");
  Message out;
  if (selection) out.label = selection->label;
  if (!reference) {
    out.text = line;
    return out;
  }
  const QString paragraph =
      QStringLiteral("The user attached a media file with this message: ") +
      reference->toLocalFile() +
      QStringLiteral(
          "\nDecide what it is FROM THEIR WORDS — never assume:\n"
          "- If they want it edited, cut, placed, captioned, or turned into something, it is "
          "FOOTAGE: import_media it, place it on the timeline, and do the work on it.\n"
          "- If they want its style, vibe, pacing, grade, or say \"like this\", it is a "
          "REFERENCE: analyze_reference(path:) and let what it teaches (pacing, grade, type, "
          "sound) drive the edit of their OTHER footage — if they want its text style, use the "
          "measured type look and fontCandidates to match the face and colours.\n"
          "- Genuinely unclear? Treat it as footage (the common case) and say in one line what "
          "you decided.");
  out.text = line ? *line + QLatin1Char('\n') + paragraph : paragraph;
  return out;
}

QString promptText(const QString& draft, const std::optional<QUrl>& link) {
  if (!link) return draft;
  const QString trimmed = draft.trimmed();
  const QString address = link->toString(QUrl::FullyEncoded);
  return trimmed.isEmpty() ? address : trimmed + QLatin1Char('\n') + address;
}

bool isSendable(const QString& text) {
  for (const QChar c : text)
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || !c.isSpace()) return true;
  return false;
}

bool draftHasContent(const QString& draft, const std::optional<QUrl>& link) {
  return link.has_value() || !draft.trimmed().isEmpty();
}

bool isAttachable(const QUrl& url) {
  static const QSet<QString> extensions = {
      "mp4", "mov",  "m4v",  "mts", "m2ts", "mkv", "avi",  "mxf",  "webm", "mp3",  "wav", "m4a",
      "aac", "aiff", "flac", "ogg", "png",  "jpg", "jpeg", "heic", "tiff", "webp", "gif", "bmp"};
  if (!url.isLocalFile()) return false;
  const QFileInfo info(url.toLocalFile());
  return !info.isDir() && extensions.contains(info.suffix().toLower());
}

}  // namespace PromptContext
