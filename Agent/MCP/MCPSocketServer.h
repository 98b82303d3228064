#pragma once
// The Unix-domain socket transport of the MCP server: a stream socket that
// carries one compact JSON object per line in each direction. Each request
// line goes to the handler on the main thread; its progress lines, then its
// reply, go back on the same connection, which serves one request at a time
// (a client that wants calls side by side opens a connection for each):
//
//   in    {"id", "method", "params"}                    one per line
//   out   {"id", "progress": {"message"}}               zero or more per request
//         {"id", ...the handler's reply}                 once per request
//         {"id": null, "error": "Bad JSON line"}         a line that is not an object
//
// The socket itself, who may connect, its file, the limits, the queues and
// their dangers are LocalSocketServer's (Platform/): this class gives its
// lines their meaning. In short: the file is 0600 from the moment it exists;
// a stale socket is replaced, a live one or any other file is left alone; a
// peer of another user is closed before anything is read; the path holds at
// most 103 bytes. A line over its limit gets
// {"id": null, "error": "Line too long"} and the connection is closed; a peer
// over maxConnections gets {"id": null, "error": "Too many connections"}.
//
// Writing never blocks the main thread: replies and progress lines go to the
// connection's bounded queue. A peer that lets its queue overflow (it does
// not read) is closed, and so is one that reads nothing for idleTimeoutMs
// while bytes wait for it.
//
// A call whose peer goes (the peer closes its end, or is closed for its
// queue) is cancelled through the Call's `cancel`, on the main thread; a peer
// that only shuts down its sending side still gets its reply.
//
// Thread contract: start(), stop() and the destructor run on the main thread.
// The transport's threads parse each line; the handler and `cancel` always
// run on the main thread, and the connection reads no further request until
// the reply is queued. The destructor closes every connection and waits for
// their threads.

#include "Platform/LocalSocketServer.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class MCPSocketServer {
 public:
  using Progress = std::function<void(const QString& message)>;
  // One request under way: its reply, and how to stop it when its peer goes.
  struct Call {
    QCoro::Task<QJsonObject> reply;
    std::function<void()> cancel;  // may be empty
  };
  // Starts answering one request on the main thread.
  using Handler = std::function<Call(QJsonObject request, Progress progress)>;

  // Per connection and server; a request line is one line.
  using Limits = LocalSocketServer::Limits;
  using Outcome = LocalSocketServer::Outcome;

  static constexpr qsizetype kMaxPathBytes = LocalSocketServer::kMaxPathBytes;

  explicit MCPSocketServer(Handler handler);
  MCPSocketServer(Handler handler, Limits limits);
  ~MCPSocketServer();
  MCPSocketServer(const MCPSocketServer&) = delete;
  MCPSocketServer& operator=(const MCPSocketServer&) = delete;

  Outcome start(const QString& path);
  // Closes the listening socket and removes its file (only the socket this
  // server bound). Accepted connections go on.
  void stop();

  int fd() const { return transport_->fd(); }
  int connectionCount() const { return transport_->connectionCount(); }

  // Whether a process answers a connect on `path`.
  static bool isLive(const QString& path) { return LocalSocketServer::isLive(path); }
  // Whether the peer of the connected local socket `fd` runs as `uid`.
  static bool peerHasUid(int fd, uid_t uid) { return LocalSocketServer::peerHasUid(fd, uid); }

 private:
  struct Shared;
  static LocalSocketServer::Hold answer(const std::shared_ptr<Shared>& shared,
                                        const LocalSocketServer::ConnectionPtr& connection,
                                        const QByteArray& line);

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<LocalSocketServer> transport_;
};
