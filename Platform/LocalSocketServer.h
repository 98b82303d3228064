#pragma once
// A Unix-domain stream socket that carries lines (bytes up to a line feed)
// in each direction, for servers that talk to other processes of this user
// (the agent's MCP transport). Each whole line goes to the owner's handler;
// the handler may hold the connection (it reads no further line until the
// owner calls release()), which is how a request-at-a-time protocol keeps
// its order. What a line means is the owner's business.
//
// Who may connect (fixed; there is no way to widen it):
// - only processes of this process's real user: a peer whose credentials
//   (SO_PEERCRED) name another user is closed before anything is read;
// - the socket file is bound under umask(077), so it is 0600 from the
//   moment it exists (and set to 0600 again once it listens).
// Dangers:
// - the umask is process-wide: for the instant of the bind other threads'
//   new files are narrower, never wider;
// - every line is outside input: up to Limits::maxLineBytes of whatever the
//   peer sends; the handler parses it as such;
// - the handler runs on the connection's thread and must not block: it hands
//   the work elsewhere (the MCP server posts it to the main thread).
// The socket file:
// - a file at the path is removed only when it is a socket and a connect to
//   it fails (a process that died left it); a live socket stays with its
//   owner, and any other kind of file stays untouched and nothing opens;
// - the path may hold at most kMaxPathBytes (with its terminating zero it
//   fills the address's path field); a longer one opens nothing;
// - stop() removes only the socket this server bound (same device and
//   inode): another instance may own the path by then.
// Limits per connection and server: see Limits (the defaults below). A peer
// over maxConnections gets Handlers::tooManyLine and is closed; a line over
// its limit gets Handlers::tooLongLine and the connection is closed.
//
// Writing never blocks the caller: lines go to a queue per connection,
// bounded by Limits::maxQueuedBytes, which the connection's thread writes out
// as the peer reads. A peer that lets its queue overflow (it does not read)
// is closed, and so is one that reads nothing for idleTimeoutMs while bytes
// wait for it, or sends nothing for idleTimeoutMs while no line is held.
//
// A connection that ends while a line is held (the peer closed its end, its
// queue overflowed, or the server closes) calls that line's Hold::abandoned
// on the connection's thread; a peer that only shuts down its sending side
// is still answered.
//
// Thread contract: start(), stop() and the destructor run on the owner's
// thread. One accept thread per open socket and one thread per connection,
// each waiting in poll(). Connection::sendLine and release may be called
// from any thread; a connection's queue is guarded by its own lock. The
// destructor closes every connection and waits for their threads.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>

class LocalSocketServer {
 public:
  struct Limits {
    int maxConnections = 16;                      // further peers are closed at once
    qsizetype maxLineBytes = 10 * 1024 * 1024;    // one line, without its line feed
    int idleTimeoutMs = 30 * 60 * 1000;           // no bytes while no line is held: closed
    qsizetype maxQueuedBytes = 64 * 1024 * 1024;  // unread lines: more closes the peer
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

  // One accepted peer, shared by its thread and the owner.
  class Connection {
   public:
    // Queues `line` and a line feed; never blocks. A line that does not fit
    // the queue overflows it, and the connection's thread closes the peer.
    // Nothing happens once the connection is closed.
    void sendLine(const QByteArray& line);
    // The held line is answered: the connection reads the next.
    void release();

   private:
    friend class LocalSocketServer;
    void close();
    void pokeLocked();
    void poke();
    void drainWake();
    bool hasQueued();
    bool flush();

    // `fd` and the wake pipe are closed only under `lock` with `closed`
    // set, so a late writer never touches a reused descriptor. Guarded by
    // lock: closed, out, sent, overflowed, released.
    int fd_ = -1;
    int wake_[2] = {-1, -1};  // a byte in wake_[1] wakes the connection's thread
    qsizetype maxQueued_ = 0;
    std::mutex lock_;
    bool closed_ = false;
    QByteArray out_;  // queued for the peer; the first `sent_` bytes are written
    qsizetype sent_ = 0;
    bool overflowed_ = false;  // the peer let its queue overflow: it is closed
    bool released_ = false;    // the held line is answered
  };
  using ConnectionPtr = std::shared_ptr<Connection>;

  // What the handler made of one line.
  struct Hold {
    bool held = false;  // read nothing more until release()
    // When the connection ends while the line is held; may be empty.
    std::function<void()> abandoned;
  };
  struct Handlers {
    // One non-empty line without its line feed, on the connection's thread.
    std::function<Hold(const ConnectionPtr& connection, const QByteArray& line)> line;
    QByteArray tooManyLine;  // to a peer over maxConnections (no line when empty)
    QByteArray tooLongLine;  // to a peer whose line is over maxLineBytes
  };

  explicit LocalSocketServer(Handlers handlers);
  LocalSocketServer(Handlers handlers, Limits limits);
  ~LocalSocketServer();
  LocalSocketServer(const LocalSocketServer&) = delete;
  LocalSocketServer& operator=(const LocalSocketServer&) = delete;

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
  static void acceptLoop(std::shared_ptr<Shared> shared, int listenFd, int wakeFd);
  static void serve(std::shared_ptr<Shared> shared, ConnectionPtr connection);

  std::shared_ptr<Shared> shared_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  QString path_;
  dev_t boundDev_ = 0;
  ino_t boundIno_ = 0;
  struct AcceptThread;
  std::unique_ptr<AcceptThread> acceptThread_;
};
