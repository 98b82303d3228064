#pragma once
// The bridge between outside agents (MCP clients) and the open project. This
// build has no MCP server yet: the bridge holds the objects and the executor
// that start-up gives it, and neither listener binds anything. Main thread
// only.

#include "Agent/Executor/AgentExecutor.h"

#include <QObject>
#include <QPointer>

#include <optional>

class AgentSession;
class Exporter;
class PlaybackController;
class ProjectPersistence;
class ProjectStore;

class MCPBridge : public QObject {
  Q_OBJECT

 public:
  static MCPBridge& shared();

  // Strong in the bridge's design; the application outlives every client.
  QPointer<ProjectStore> store;
  QPointer<PlaybackController> playback;
  QPointer<Exporter> exporter;
  QPointer<AgentSession> session;
  QPointer<ProjectPersistence> persistence;
  std::optional<AgentExecutor> executor;  // the bridge's own, without persistence
  QString clientName;

  // Binds the bridge's Unix-domain socket. Not built yet: binds nothing.
  void startSocket();
  bool wasAskedToStart() const { return socketStarted_; }  // startSocket() was called

 private:
  bool socketStarted_ = false;
};

class MCPHTTPServer : public QObject {
  Q_OBJECT

 public:
  static MCPHTTPServer& shared();

  // Starts the loopback HTTP listener. Not built yet: listens on nothing.
  void start();
  bool wasAskedToStart() const { return started_; }  // start() was called

 private:
  bool started_ = false;
};
