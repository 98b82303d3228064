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
// Safety of the socket file:
// - it is bound under umask(077), so it is 0600 from the moment it exists
//   (and set to 0600 again once it listens); the umask is process-wide, so
//   for that instant other threads' new files are narrower, never wider;
// - a file at the path is removed only when it is a socket and a connect to
//   it fails (a process that died left it); a live socket stays with its
//   owner, and any other kind of file stays untouched and the transport stays
//   closed;
// - the path may hold at most 103 bytes (with its terminating zero it fills
//   the address's path field); a longer one opens nothing;
// - a peer whose credentials (SO_PEERCRED) name another user is closed
//   before anything is read from it.
// Limits per connection and server: see Limits. A line over its limit gets
// {"id": null, "error": "Line too long"} and the connection is closed.
//
// Writing never blocks the main thread: replies and progress lines go to a
// queue per connection, bounded by Limits::maxQueuedBytes, which the
// connection's thread writes out as the peer reads. A peer that lets its
// queue overflow (it does not read) is closed, and so is one that reads
// nothing for idleTimeoutMs while bytes wait for it.
//
// A call whose peer goes (the peer closes its end, or is closed for its
// queue) is cancelled through the Call's `cancel`, on the main thread; a peer
// that only shuts down its sending side still gets its reply.
//
// Thread contract: start(), stop() and the destructor run on the main thread.
// One accept thread per open socket and one thread per connection, each
// waiting in poll(); the handler and `cancel` always run on the main thread,
// and the connection reads no further request until the reply is queued.
// The queue of one connection is guarded by that connection's lock. The
// destructor closes every connection and waits for their threads.

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <sys/types.h>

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

  struct Limits {
    int maxConnections = 16;                      // further peers are closed at once
    qsizetype maxLineBytes = 10 * 1024 * 1024;    // one request line, without its line feed
    int idleTimeoutMs = 30 * 60 * 1000;           // no bytes while no request runs: closed
    qsizetype maxQueuedBytes = 64 * 1024 * 1024;  // unread replies: more closes the peer
  };

  enum class Outcome {
    listening,
    alreadyOpen,
    pathTooLong,      // over kMaxPathBytes
    servedElsewhere,  // a live socket of another process holds the path
    occupied,         // a file that is not a socket holds the path
    failed,           // socket, bind or listen failed
  };

  static constexpr qsizetype kMaxPathBytes = 103;

  explicit MCPSocketServer(Handler handler);
  MCPSocketServer(Handler handler, Limits limits);
  ~MCPSocketServer();
  MCPSocketServer(const MCPSocketServer&) = delete;
  MCPSocketServer& operator=(const MCPSocketServer&) = delete;

  Outcome start(const QString& path);
  // Closes the listening socket and removes its file (only the socket this
  // server bound). Accepted connections go on.
  void stop();

  int fd() const { return listenFd_; }
  int connectionCount() const;

  // Whether a process answers a connect on `path`.
  static bool isLive(const QString& path);
  // Whether the peer of the connected local socket `fd` runs as `uid`.
  static bool peerHasUid(int fd, uid_t uid);

 private:
  struct Shared;
  struct Connection;
  static void acceptLoop(std::shared_ptr<Shared> shared, int listenFd, int wakeFd);
  static void serve(std::shared_ptr<Shared> shared, std::shared_ptr<Connection> connection);
  static bool answer(const std::shared_ptr<Shared>& shared,
                     const std::shared_ptr<Connection>& connection, const QByteArray& line);

  std::shared_ptr<Shared> shared_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  QString path_;
  dev_t boundDev_ = 0;
  ino_t boundIno_ = 0;
  struct AcceptThread;
  std::unique_ptr<AcceptThread> acceptThread_;
};
