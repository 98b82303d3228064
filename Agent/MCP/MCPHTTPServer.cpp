#include "Agent/MCP/MCPHTTPServer.h"

MCPHTTPServer& MCPHTTPServer::shared() {
  static MCPHTTPServer s;
  return s;
}

void MCPHTTPServer::start() { started_ = true; }

void MCPHTTPServer::stop() { started_ = false; }
