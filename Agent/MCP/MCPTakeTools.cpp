// The take tools for outside agents: every open audition group of the music,
// voice and video stores, and one verb applied to one group through its
// store's own operations. Errors leave the group untouched; a verb the store
// declines (a take it cannot make) answers the store's sentence, never ok.

#include "Agent/MCP/MCPBridge.h"

#include "Engine/Takes/TakeStores.h"

#include <algorithm>
#include <cmath>

namespace {

QJsonValue errorValue(const std::optional<QString>& error) {
  return error ? QJsonValue(*error) : QJsonValue(QJsonValue::Null);
}

void addCommon(QJsonObject& entry, const TakeGroupState& g) {
  entry.insert(QStringLiteral("groupId"), g.id);
  entry.insert(QStringLiteral("takes"), g.takes);
  entry.insert(QStringLiteral("current"), g.index);
  entry.insert(QStringLiteral("isGenerating"), g.isGenerating);
  entry.insert(QStringLiteral("isKept"), g.isKept);
  entry.insert(QStringLiteral("error"), errorValue(g.error));
}

std::optional<QString> text(const QJsonObject& input, const char* key) {
  const QJsonValue v = input.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

// A number with an integer value, else nothing.
std::optional<int> integer(const QJsonObject& input, const char* key) {
  const QJsonValue v = input.value(QLatin1String(key));
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 1e9) return std::nullopt;
  return int(d);
}

QJsonObject error(const QString& message) { return QJsonObject{{"error", message}}; }

QJsonObject summary(const QString& id, const char* kind, const QString& action) {
  return QJsonObject{{"ok", true}, {"groupId", id}, {"kind", kind}, {"action", action}};
}

// The index the group can take, or the refusal. Outside the group's takes
// is an error: the store would ignore it and the agent would believe it.
std::optional<QString> selectRefusal(const std::optional<int>& index, const TakeGroupState& g) {
  if (!index) return QStringLiteral("select needs index");
  if (*index < 0 || *index >= g.takes)
    return QStringLiteral(
               "Take index %1 is out of range \u2014 the group holds %2 take(s), "
               "counted from 0")
        .arg(*index)
        .arg(g.takes);
  return std::nullopt;
}

// A video group's common fields, and each of its takes in "takeList".
void addVideo(QJsonObject& entry, const VideoTakes::Group& g) {
  entry.insert(QStringLiteral("groupId"), g.id);
  entry.insert(QStringLiteral("takes"), int(g.takes.size()));
  entry.insert(QStringLiteral("current"), g.index);
  entry.insert(QStringLiteral("isGenerating"), g.isGenerating);
  entry.insert(QStringLiteral("isKept"), g.isKept);
  entry.insert(QStringLiteral("error"), errorValue(g.error));
  QJsonArray takes;
  for (int i = 0; i < g.takes.size(); ++i) {
    const VideoTakes::Take& t = g.takes.at(i);
    takes.append(
        QJsonObject{{"index", i},
                    {"variant", t.variant},
                    {"prompt", t.prompt},
                    {"file", t.url.isLocalFile() ? t.url.toLocalFile() : t.url.toString()}});
  }
  entry.insert(QStringLiteral("takeList"), takes);
}

// selectRefusal for a group of `takes` takes.
std::optional<QString> selectRefusalOf(const std::optional<int>& index, int takes) {
  TakeGroupState counted;
  counted.takes = takes;
  return selectRefusal(index, counted);
}

}  // namespace

QJsonArray MCPBridge::takeList(TakeStores* takes) {
  QJsonArray list;
  if (!takes) return list;
  for (const MusicTakes::Group& g : takes->music().groups) {
    QJsonObject e{{"kind", "music"}, {"prompt", g.basePrompt}};
    addCommon(e, g);
    list.append(e);
  }
  for (const VoiceTakes::Group& g : takes->voice().groups) {
    QJsonObject e{{"kind", g.kind == VoiceTakes::Kind::patch ? "voice_patch" : "voiceover"},
                  {"script", g.script},
                  {"voice", g.voiceName}};
    addCommon(e, g);
    list.append(e);
  }
  for (const VideoTakes::Group& g : takes->video().groups) {
    QJsonObject e{{"kind", "video_transition"},
                  {"prompt", g.prompt},
                  {"atSeconds", g.cutSeconds},
                  {"durationSec", g.durationSec}};
    addVideo(e, g);
    list.append(e);
  }
  return list;
}

QJsonObject MCPBridge::takeAction(TakeStores* takes, const QJsonObject& input) {
  const std::optional<QString> id = text(input, "groupId");
  const std::optional<QString> action = text(input, "action");
  if (!id || !action) return error(QStringLiteral("take_action needs groupId and action"));
  const QString& a = *action;
  const std::optional<QString> phrase = text(input, "phrase");
  const std::optional<int> index = integer(input, "index");
  const QString generating = QStringLiteral("Group is still generating \u2014 wait, then act");

  const QString missing =
      QStringLiteral("No audition group ") + *id + QStringLiteral(" \u2014 call list_takes");
  if (!takes) return error(missing);

  MusicTakes& music = takes->music();
  if (const auto it = music.groups.constFind(*id); it != music.groups.constEnd()) {
    if (it->isGenerating && a != u"discard") return error(generating);
    if (a == u"keep")
      music.keep(*id);
    else if (a == u"discard")
      music.discard(*id);
    else if (a == u"reopen")
      music.reopen(*id);
    else if (a == u"another")
      music.refine(*id, std::nullopt);
    else if (a == u"select") {
      if (const auto refusal = selectRefusal(index, *it)) return error(*refusal);
      music.select(*id, *index);
    } else if (a == u"refine") {
      if (!phrase) return error(QStringLiteral("refine needs phrase"));
      music.refine(*id, phrase);
    } else
      return error(
          QStringLiteral("Music groups support keep, discard, select, another, refine, reopen"));
    return summary(*id, "music", a);
  }

  VoiceTakes& voice = takes->voice();
  if (const auto it = voice.groups.constFind(*id); it != voice.groups.constEnd()) {
    if (it->isGenerating && a != u"discard") return error(generating);
    if (a == u"keep")
      voice.keep(*id);
    else if (a == u"discard")
      voice.discard(*id);
    else if (a == u"reopen")
      voice.reopen(*id);
    else if (a == u"another") {
      if (const auto refusal = voice.generateAnother(*id)) return error(*refusal);
    } else if (a == u"toggle_ab") {
      if (const auto refusal = voice.toggleAB(*id)) return error(*refusal);
    } else if (a == u"select") {
      if (const auto refusal = selectRefusal(index, *it)) return error(*refusal);
      voice.select(*id, *index);
    } else if (a == u"switch_voice") {
      const std::optional<QString> voiceId = text(input, "voiceId");
      if (!voiceId) return error(QStringLiteral("switch_voice needs voiceId"));
      if (const auto refusal = voice.switchVoice(
              *id, *voiceId, text(input, "voiceName").value_or(QStringLiteral("Voice"))))
        return error(*refusal);
    } else if (a == u"refine") {
      if (!phrase) return error(QStringLiteral("refine needs phrase"));
      const QList<VoiceTakes::Refinement>& moves = VoiceTakes::refinements();
      const auto move = std::find_if(moves.begin(), moves.end(), [&](const auto& m) {
        return m.label.compare(*phrase, Qt::CaseInsensitive) == 0;
      });
      if (move == moves.end()) {
        QStringList labels;
        for (const auto& m : moves) labels << m.label;
        return error(
            QStringLiteral("Voice refinements are named settings moves \u2014 pick one of: ") +
            labels.join(QStringLiteral(", ")));
      }
      if (const auto refusal = voice.refine(*id, *move)) return error(*refusal);
    } else
      return error(
          QStringLiteral("Voice groups support keep, discard, select, another, refine, "
                         "switch_voice, toggle_ab, reopen"));
    return summary(*id, "voice", a);
  }

  VideoTakes& video = takes->video();
  if (const auto it = video.groups.constFind(*id); it != video.groups.constEnd()) {
    if (it->isGenerating && a != u"discard") return error(generating);
    if (a == u"keep")
      video.keep(*id);
    else if (a == u"discard")
      video.discard(*id);
    else if (a == u"reopen")
      video.reopen(*id);
    else if (a == u"another") {
      if (const auto refusal = video.generateAnother(*id)) return error(*refusal);
    } else if (a == u"select") {
      if (const auto refusal = selectRefusalOf(index, int(it->takes.size())))
        return error(*refusal);
      video.select(*id, *index);
    } else if (a == u"refine") {
      if (!phrase) return error(QStringLiteral("refine needs phrase"));
      if (const auto refusal = video.refine(*id, *phrase)) return error(*refusal);
    } else if (a == u"reimagine") {
      if (!phrase) return error(QStringLiteral("reimagine needs phrase"));
      if (const auto refusal = video.reimagine(*id, *phrase)) return error(*refusal);
    } else
      return error(
          QStringLiteral("Video groups support keep, discard, select, another, refine, "
                         "reimagine, reopen"));
    return summary(*id, "video", a);
  }

  return error(missing);
}
