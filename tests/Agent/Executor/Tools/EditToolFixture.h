#pragma once
// A store with a small document, tools run through the dispatch, and the
// facts the editing-tool tests check after a call: the result, what the
// document holds, and how many undo steps the call recorded. A test puts
// its stand-ins for the families' neighbours in `tools()`; every call it runs
// through `run` or `context()` is given them.

#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Support/SoundAnalysisPort.h"
#include "Agent/Executor/ToolServices.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"

#include "Agent/Executor/ExecutorTestSupport.h"
#include "support/AgentTestSupport.h"
#include "support/RecordBuilders.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace tooltest {

inline QUrl media(const char* name) {
  return QUrl::fromLocalFile(QStringLiteral("/media/") + name);
}

inline VideoClip clip(double start, double length, qint64 track = 0, const char* file = "a.mov",
                      double sourceStart = 0) {
  VideoClip c =
      RecordBuilders::videoClip(start, length, track, media(file), QString::fromUtf8(file));
  c.sourceStart = sourceStart;
  return c;
}

inline AudioClip sound(double start, double length, qint64 track = 0, const char* file = "a.mov",
                       double sourceStart = 0) {
  AudioClip a =
      RecordBuilders::audioClip(start, length, track, media(file), QString::fromUtf8(file));
  a.sourceStart = sourceStart;
  return a;
}

inline MediaAsset asset(const char* file, double duration, bool hasVideo = true) {
  return RecordBuilders::mediaAsset(media(file), duration, hasVideo, true, QString::fromUtf8(file));
}

inline QString idOf(const QUuid& id) { return uuidText(id); }

// The library holding "interview.mov" (20 s), the interview on V1, muted,
// linked to its sound on A1 (0...20 s).
inline ProjectState interviewWithItsSound() {
  ProjectState s;
  s.library = {asset("interview.mov", 20)};
  VideoClip picture = clip(0, 20, 0, "interview.mov");
  AudioClip voice = sound(0, 20, 0, "interview.mov");
  picture.isMuted = true;
  picture.linkID = voice.linkID = QUuid::createUuid();
  s.clips = {picture};
  s.audio = {voice};
  return s;
}

struct EditToolTest : ::testing::Test {
  ProjectStore store;
  TakeStores stores;  // the take stores the calls are given

  void load(const ProjectState& s) { store.load(s); }
  const ProjectState& doc() const { return store.state(); }
  qsizetype undoSteps() const { return store.undoStack().size(); }

  // The neighbours the calls are given: the defaults until first asked for.
  ToolServices& tools() {
    if (!standIns) standIns = std::make_shared<ToolServices>(*ToolServices::defaults());
    return *standIns;
  }
  // The speech and beat answers the calls are given: the real ones until
  // first asked for.
  SoundAnalysisPort::Answers& soundAnswered() {
    if (!soundAnswers) {
      soundAnswers =
          std::make_shared<SoundAnalysisPort::Answers>(SoundAnalysisPort::leastAnswers());
      tools().soundAnalysis = soundAnswers;
    }
    return *soundAnswers;
  }
  ToolContext context() {
    return ToolContext{.store = &store, .services = standIns, .takes = &stores};
  }

  QJsonObject run(const QString& name, const QJsonObject& input) {
    return AgentTestSupport::await(ToolDispatch::run(context(), name, input)).json.toObject();
  }

  std::shared_ptr<ToolServices> standIns;
  std::shared_ptr<SoundAnalysisPort::Answers> soundAnswers;  // see soundAnswered()

  const VideoClip& clipWith(const QUuid& id) const {
    for (const VideoClip& c : doc().clips)
      if (c.id == id) return c;
    throw std::runtime_error("no clip with that id");
  }
  const AudioClip& soundWith(const QUuid& id) const {
    for (const AudioClip& a : doc().audio)
      if (a.id == id) return a;
    throw std::runtime_error("no sound with that id");
  }
};

inline QJsonObject err(const QString& text) { return QJsonObject{{"error", text}}; }

}  // namespace tooltest
