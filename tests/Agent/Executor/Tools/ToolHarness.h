#pragma once
// Runs editing tools through the dispatch over a real store and player, as
// the executor does, and reads their results.

#include "Agent/Executor/AgentExecutor.h"
#include "Agent/Executor/ExecutorTestSupport.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/ToolServices.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "support/AgentTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tooltest {

using namespace EditFixtures;

struct Harness {
  ProjectStore store;
  PlaybackController playback;
  TakeStores stores;  // where the tools open their audition groups
  ProjectPersistence* persistence = nullptr;
  bool magnetic = false;                   // the editor's magnet setting the tools see
  std::shared_ptr<ToolServices> standIns;  // the neighbours the calls get; none: the defaults
  // What the reference tools remember between this harness's calls, as an
  // executor's session does.
  std::shared_ptr<ReferenceSession> reference = newReferenceSession();
  std::shared_ptr<ReferenceSeams> referenceSeams;  // see seams()

  Harness() { playback.attach(store); }

  // Loads `state` as the document (empty histories).
  void load(const ProjectState& state) { store.load(state); }

  // The neighbours the calls are given: the defaults until first asked for.
  ToolServices& tools() {
    if (!standIns) standIns = std::make_shared<ToolServices>(*ToolServices::defaults());
    return *standIns;
  }

  // The reference tools' stand-ins the calls are given, real until set.
  ReferenceSeams& seams() {
    if (!referenceSeams) {
      referenceSeams = std::make_shared<ReferenceSeams>();
      tools().referenceTools = referenceSeams;
    }
    return *referenceSeams;
  }

  // The context the calls are given, as the executor builds one.
  ToolContext context() {
    ToolContext context{&store, &playback, nullptr, persistence, magnetic};
    context.takes = &stores;
    context.services = standIns;
    context.reference = reference;
    return context;
  }

  QJsonObject run(const QString& name, const QJsonObject& input = {}) {
    return AgentTestSupport::await(ToolDispatch::run(context(), name, input)).json.toObject();
  }

  qsizetype undoSteps() const { return store.undoStack().size(); }
};

inline QString idOf(const QUuid& id) { return uuidText(id); }

inline QJsonArray idsOf(std::initializer_list<QUuid> ids) {
  QJsonArray a;
  for (const QUuid& id : ids) a.append(uuidText(id));
  return a;
}

inline QString errorOf(const QJsonObject& result) { return result.value("error").toString(); }

}  // namespace tooltest
