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
//   MCP-Protocol-Version not supported        400, JSON-RPC error, id null
//   body not one JSON-RPC message             200, JSON-RPC error, id null
//     (a batch, except under 2025-03-26)
//   notification                              202, never told to the bridge;
//                                                  a cancellation with the
//                                                  token stops its call
//   token refused (switch off, missing,       401, WWW-Authenticate: Bearer
//     lower-case "bearer", wrong)                  realm="qor"; initialize too
//   peer socket of another user (PeerOwner)   closed at accept, no answer
//   a connection past Limits::maxConnections  the oldest connection whose
//                                               request is not whole yet
//                                               (one that sent nothing
//                                               first) closed, unanswered,
//                                               to make room; 503 and closed
//                                               at once when every slot
//                                               holds a whole request
//   no request line within                    closed, no answer
//     requestLineTimeoutMs
//   request not whole within requestTimeoutMs 408, closed
//
// Port: a port that cannot be bound is not swapped for another one in
// silence (clients set up for it would keep sending their token to whoever
// holds it): the server stays stopped and failure() says why, for the
// connections card. A port held by another program also renews the token
// at once (MCPAccess::resetToken), so what clients send to the holder is
// dead; the log says so, and failure() says how to start qor on a free
// port (QOR_MCP_PORT, the one way the port is chosen, and a port that was
// free then). QOR_MCP_PORT=0 asks for any free port.
//
// Versions (MCPRPC): "initialize" answers the client's version when
// supported, else the latest; a request is read under its
// MCP-Protocol-Version header, or under 2025-03-26 without one, and only
// 2025-03-26 has batches (answered as one JSON array; no streaming).
//
// Cancellation: a client that disconnects while its call runs, or sends
// "notifications/cancelled" naming the call's id, cancels the call
// (MCPBridge: the agent's run stops, the export stops, tools change the
// document no more). A cancelled call is not answered: its connection
// closes. "initialize" answers an "Mcp-Session-Id" (the client's own when
// it sent one) that only scopes cancellations, so one client cannot cancel
// another's call of the same id; no session state is kept, and requests
// without the header are served alike.
//
// Thread contract: start(), stop(), the accessors and the destructor run on
// the main thread, as do bridge calls. Listening, reading, parsing, routing
// and writing run on the server's own thread ("qor.mcp-http"); bytes of one
// connection are written there in the order they were sent. The destructor
// closes every connection and stops that thread.

#include "Agent/MCP/MCPRPC.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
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
                  std::optional<QJsonValue> progressToken, QString session);
  void batchCall(quint64 connection, QList<MCPRPC::Inbound> members, QString token,
                 QString session);
  void connectionLost(quint64 connection);
  void cancelCall(const QString& session, const QJsonValue& id);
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
