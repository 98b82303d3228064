#pragma once
// The loopback HTTP transport of the MCP server: JSON-RPC 2.0 over POST to
// "/mcp" on 127.0.0.1 (never another interface, never IPv6), port 41720 or
// QOR_MCP_PORT. One request per connection, answered once and closed; a
// "tools/call" whose client accepts "text/event-stream" and sends a progress
// token is answered as server-sent events: one "notifications/progress" per
// progress line of the bridge, then the response. No MCP session is kept:
// every request carries its bearer token.
//
//   refusal                                   answer
//   parser refusal (MCPHTTP::parse)           its status, closed
//   target not "/mcp" nor "/mcp?..."          404
//   Host not this server, Origin not local    403
//   method not POST                           405, "Allow: POST"
//   body not one JSON-RPC message             200, JSON-RPC error, id null
//   notification                              202, never told to the bridge
//   token refused (switch off, missing,       401, WWW-Authenticate: Bearer
//     lower-case "bearer", wrong)                  realm="qor"; initialize too
//   peer socket of another user (PeerOwner)   closed at accept, no answer
//   more than Limits::maxConnections open     503, closed at once
//   no request line within                    closed, no answer
//     requestLineTimeoutMs
//   request not whole within requestTimeoutMs 408, closed
//
// Port: a port that cannot be bound is not swapped for another one in
// silence (clients set up for it would keep sending their token to whoever
// holds it): the server stays stopped and failure() says why, for the
// connections card. A port held by another program also renews the token
// at once (MCPAccess::resetToken), so what clients send to the holder is
// dead; the log says so. QOR_MCP_PORT=0 asks for any free port.
//
// A client that disconnects while its call runs cancels the call where the
// tool can stop: "run_qor_agent" stops the in-app agent's run, "export_video"
// cancels the export. Other tools run to their end; their answer is dropped.
//
// Thread contract: start(), stop(), the accessors and the destructor run on
// the main thread, as do bridge calls. Listening, reading, parsing, routing
// and writing run on the server's own thread ("qor.mcp-http"); bytes of one
// connection are written there in the order they were sent. The destructor
// closes every connection and stops that thread.

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class MCPBridge;

class MCPHTTPServer : public QObject {
  Q_OBJECT

 public:
  static constexpr quint16 kDefaultPort = 41720;

  struct Limits {
    int maxConnections = 32;          // open at once, calls under way included
    int requestTimeoutMs = 15000;     // from accept until the whole request is in
    int requestLineTimeoutMs = 2000;  // from accept until the request line is in
  };

  // Serves MCPBridge::shared().
  static MCPHTTPServer& shared();
  explicit MCPHTTPServer(MCPBridge& bridge);
  MCPHTTPServer(MCPBridge& bridge, Limits limits);
  ~MCPHTTPServer() override;

  // QOR_MCP_PORT when it reads as a decimal 0..65535 (an optional "+"),
  // else 41720.
  static quint16 requestedPort();

  // Binds 127.0.0.1 at requestedPort(); nothing while listening.
  void start();
  // Closes the listener; exchanges under way finish.
  void stop();

  std::optional<quint16> boundPort() const { return boundPort_; }
  // "http://127.0.0.1:<port>/mcp" while listening.
  std::optional<QString> endpointURL() const;
  // Why the last start() is not listening; empty while listening or stopped.
  const QString& failure() const { return failure_; }
  // Connections open now (any thread).
  int connectionCount() const;

 signals:
  // boundPort() or failure() changed.
  void changed();

 public:
  // Shared with the server's threads and its calls under way; opaque.
  struct Link;
  struct Calls;

 private:
  class Worker;
  friend class Worker;

  void bridgeCall(quint64 connection, QJsonObject request, QJsonValue id,
                  std::optional<QJsonValue> progressToken, QString tool);
  void connectionLost(quint64 connection);
  void noteClient(const QString& name);

  MCPBridge& bridge_;
  Limits limits_;
  std::optional<quint16> boundPort_;
  QString failure_;
  std::shared_ptr<Link> link_;
  std::shared_ptr<Calls> calls_;
  class QThread* thread_ = nullptr;
  Worker* worker_ = nullptr;
};
