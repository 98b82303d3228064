// A whole agent run over the executor's real editing tools, against a
// scripted model on the stand-in backend: the model places two library
// items, cuts the first, ripple-deletes the cut-off head and checks the
// timeline, reading the ids it needs from the tool results as a model does.

#include "Agent/Run/RunFixture.h"

#include "Engine/Edit/TimelineLint.h"
#include "Engine/Model/ModelJson.h"
#include "support/ModelRequests.h"
#include "support/RecordBuilders.h"

#include <QHash>

namespace {

MediaAsset film(const QString& name, double duration) {
  return RecordBuilders::mediaAsset(RecordBuilders::mediaUrl(name + ".mov"), duration, true, true,
                                    name);
}

// The document with every clip, sound and link id replaced by stand-ins
// numbered in order of first appearance, so two runs of the same edits
// compare equal.
ProjectState normalised(ProjectState s) {
  QHash<QUuid, QUuid> ids;
  const auto stable = [&](const QUuid& id) {
    if (!ids.contains(id))
      ids.insert(
          id, QUuid(QString("00000000-0000-0000-0000-%1").arg(ids.size() + 1, 12, 10, QChar('0'))));
    return ids.value(id);
  };
  for (qsizetype i = 0; i < s.clips.size(); ++i) {
    VideoClip& c = s.clips[i];
    c.id = stable(c.id);
    if (c.linkID) c.linkID = stable(*c.linkID);
  }
  for (qsizetype i = 0; i < s.audio.size(); ++i) {
    AudioClip& a = s.audio[i];
    a.id = stable(a.id);
    if (a.linkID) a.linkID = stable(*a.linkID);
  }
  s.releaseIndexes();
  return s;
}

int assistantTurns(const QJsonObject& request) {
  int n = 0;
  for (const QJsonValue& m : request.value("messages").toArray())
    n += m.toObject().value("role") == QStringLiteral("assistant");
  return n;
}

class EditToolsRun : public RunFixture {
 protected:
  MediaAsset interview = film("interview", 10);
  MediaAsset broll = film("broll", 6);
  QString interviewClip;                // read from the placement's result
  QHash<QString, QJsonObject> results;  // every tool result the model saw, by call id

  // The model: one decision per turn, from what the previous results said.
  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    QList<QJsonObject> blocks;
    switch (assistantTurns(body)) {
      case 0:
        blocks = {ModelScript::toolUse("place-1", "add_media_to_timeline",
                                       {{"mediaId", uuidText(interview.id)}}),
                  ModelScript::toolUse("place-2", "add_media_to_timeline",
                                       {{"mediaId", uuidText(broll.id)}})};
        break;
      case 1:
        interviewClip = latest.value("place-1").value("clipId").toString();
        blocks = {ModelScript::toolUse("cut", "split_clip",
                                       {{"clipId", interviewClip}, {"atSeconds", 4}})};
        break;
      case 2:
        blocks = {ModelScript::toolUse("trim-head", "ripple_delete",
                                       {{"clipIds", QJsonArray{interviewClip}}})};
        break;
      case 3:
        blocks = {ModelScript::toolUse("check", "verify_timeline")};
        break;
      default:
        blocks = {ModelScript::text(
            "Placed both clips, cut the interview's first 4 s and closed the gap.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }
};

TEST_F(EditToolsRun, PlacesCutsRippleDeletesAndVerifies) {
  ProjectState start;
  start.library = {interview, broll};
  store.load(start);
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });

  run("Put the interview and the b-roll on the timeline, then cut the interview's first 4 "
      "seconds.");

  EXPECT_EQ(reportedOutcome(), "finished");
  ASSERT_TRUE(results.contains("place-1"));
  EXPECT_EQ(results.value("place-1").value("note").toString(),
            "Audio placed on A1, linked to the video.");
  EXPECT_EQ(results.value("place-2").value("timelineStart").toDouble(), 10);
  EXPECT_EQ(results.value("cut"), (QJsonObject{{"ok", true}}));
  EXPECT_EQ(results.value("trim-head").value("timeShift").toObject(),
            (QJsonObject{{"everythingAfterSec", 0}, {"movedLeftBySec", 4}}));
  EXPECT_EQ(results.value("check").value("ok"), QJsonValue(true));
  EXPECT_EQ(results.value("check"), TimelineLint::report(store.state()));

  // What the edits must leave: the interview's last 6 s from 0, the b-roll
  // after it, each with its own linked sound on A1.
  ProjectState expected = start;
  const auto linkedPair = [&](const MediaAsset& a, double sourceStart, double length, double at) {
    const QUuid link = QUuid::createUuid();
    VideoClip c;
    c.name = a.name;
    c.sourceURL = a.url;
    c.sourceStart = sourceStart;
    c.sourceDuration = length;
    c.timelineStart = at;
    c.isMuted = true;
    c.linkID = link;
    AudioClip s;
    s.name = a.name;
    s.sourceURL = a.url;
    s.sourceStart = sourceStart;
    s.sourceDuration = length;
    s.timelineStart = at;
    s.linkID = link;
    return std::pair{c, s};
  };
  const auto [brollClip, brollSound] = linkedPair(broll, 0, 6, 6);
  const auto [interviewTail, interviewSound] = linkedPair(interview, 4, 6, 0);
  // Document order: the cut's right-hand pieces follow what they were cut
  // from, ahead of the b-roll.
  expected.clips = {interviewTail, brollClip};
  expected.audio = {interviewSound, brollSound};
  expected.documentID = store.state().documentID;
  EXPECT_EQ(normalised(store.state()), normalised(expected));
  // The whole edit is four steps of the shared history.
  EXPECT_EQ(store.undoStack().size(), 4);
}

}  // namespace
