#include "Agent/MCP/MCPBridge.h"

#include "Platform/Log.h"

MCPBridge& MCPBridge::shared() {
  static MCPBridge s;
  return s;
}

void MCPBridge::startSocket() {
  socketStarted_ = true;
  Log::line(QStringLiteral("mcp"), QStringLiteral("the MCP socket is not available in this build"));
}

MCPHTTPServer& MCPHTTPServer::shared() {
  static MCPHTTPServer s;
  return s;
}

void MCPHTTPServer::start() {
  started_ = true;
  Log::line(QStringLiteral("mcp"),
            QStringLiteral("the MCP HTTP listener is not available in this build"));
}
