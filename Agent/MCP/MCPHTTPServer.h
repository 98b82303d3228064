#pragma once
// The loopback HTTP transport of the MCP server. This build has no HTTP
// listener yet: start() binds nothing; outside agents connect through the
// socket transport and its stdio shim. Main thread only.

#include <QObject>

class MCPHTTPServer : public QObject {
  Q_OBJECT

 public:
  static MCPHTTPServer& shared();

  // Starts the loopback HTTP listener. Not built yet: listens on nothing.
  void start();
  void stop();
  bool wasAskedToStart() const { return started_; }  // start() was called

 private:
  bool started_ = false;
};
