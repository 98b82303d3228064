#include "Agent/MCP/MCPSocketServer.h"

#include "Platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// State shared by the server and its threads; outlives the server while a
// thread still holds it. Guarded by mutex: connections, active.
struct MCPSocketServer::Shared {
  Handler handler;
  Limits limits;
  std::atomic<bool> closing{false};
  std::mutex mutex;
  std::condition_variable idle;  // signalled when `active` drops
  int active = 0;                // connection threads still running
  std::vector<std::shared_ptr<Connection>> connections;
};

// One accepted peer. `fd` and the wake pipe are closed only under `lock`
// with `closed` set, so a late writer never touches a reused descriptor.
// Guarded by lock: closed, out, sent, overflowed, callDone. `cancel` is the
// call under way's, touched on the main thread only.
struct MCPSocketServer::Connection {
  int fd = -1;
  int wake[2] = {-1, -1};  // a byte in wake[1] wakes the connection's thread
  qsizetype maxQueued = 0;
  std::mutex lock;
  bool closed = false;
  QByteArray out;  // queued for the peer; the first `sent` bytes are written
  qsizetype sent = 0;
  bool overflowed = false;  // the peer let its queue overflow: it is closed
  bool callDone = false;    // the reply of the call under way is queued
  std::function<void()> cancel;

  void close() {
    std::lock_guard guard(lock);
    if (closed) return;
    closed = true;
    ::close(fd);
    ::close(wake[0]);
    ::close(wake[1]);
  }
  // Wakes the connection's thread; under `lock`.
  void pokeLocked() {
    if (closed) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake[1], &byte, 1);  // full: already awake
  }
  void poke() {
    std::lock_guard guard(lock);
    pokeLocked();
  }
  void drainWake() {
    char bytes[64];
    while (::read(wake[0], bytes, sizeof bytes) > 0) {
    }
  }
  // Queues one line; never blocks. A line that does not fit the queue
  // overflows it, and the connection's thread closes the peer.
  void sendLine(const QJsonObject& object) {
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    std::lock_guard guard(lock);
    if (closed || overflowed) return;
    if (out.size() - sent + bytes.size() > maxQueued) {
      overflowed = true;
      out.clear();
      sent = 0;
    } else {
      out.append(bytes);
    }
    pokeLocked();
  }
  void finishCall() {
    std::lock_guard guard(lock);
    callDone = true;
    pokeLocked();
  }
  bool hasQueued() {
    std::lock_guard guard(lock);
    return sent < out.size();
  }
  // Writes what the peer's socket takes now; false when the peer is gone.
  bool flush() {
    std::lock_guard guard(lock);
    if (closed) return false;
    while (sent < out.size()) {
      const ssize_t n = ::send(fd, out.constData() + sent, size_t(out.size() - sent),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += n;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      return false;
    }
    out.clear();
    sent = 0;
    return true;
  }
};

struct MCPSocketServer::AcceptThread {
  std::thread thread;
};

namespace {

bool fillAddress(const QByteArray& path, sockaddr_un& address) {
  if (path.size() > MCPSocketServer::kMaxPathBytes) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  return true;
}

}  // namespace

MCPSocketServer::MCPSocketServer(Handler handler) : MCPSocketServer(std::move(handler), Limits{}) {}

MCPSocketServer::MCPSocketServer(Handler handler, Limits limits)
    : shared_(std::make_shared<Shared>()) {
  shared_->handler = std::move(handler);
  shared_->limits = limits;
}

MCPSocketServer::~MCPSocketServer() {
  stop();
  std::unique_lock lock(shared_->mutex);
  shared_->closing = true;
  for (const auto& c : shared_->connections) c->poke();
  shared_->idle.wait(lock, [this] { return shared_->active == 0; });
}

int MCPSocketServer::connectionCount() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->active;
}

bool MCPSocketServer::isLive(const QString& path) {
  sockaddr_un address;
  if (!QFileInfo::exists(path) || !fillAddress(QFile::encodeName(path), address)) return false;
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool live =
      ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return live;
}

bool MCPSocketServer::peerHasUid(int fd, uid_t uid) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return size == sizeof credentials && credentials.uid == uid;
}

MCPSocketServer::Outcome MCPSocketServer::start(const QString& path) {
  if (listenFd_ >= 0) return Outcome::alreadyOpen;
  const QByteArray bytes = QFile::encodeName(path);
  sockaddr_un address;
  if (!fillAddress(bytes, address)) return Outcome::pathTooLong;
  AppPaths::makeFolder(QFileInfo(path).absolutePath());  // a failure shows in bind

  struct stat existing;
  if (::lstat(bytes.constData(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) return Outcome::occupied;
    if (isLive(path)) return Outcome::servedElsewhere;
    ::unlink(bytes.constData());  // left by a process that is gone
  }

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Outcome::failed;
  const mode_t previous = ::umask(077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::umask(previous);
  struct stat made;
  if (bound != 0 || ::listen(fd, 4) != 0 || ::chmod(bytes.constData(), 0600) != 0 ||
      ::lstat(bytes.constData(), &made) != 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
    if (bound == 0) ::unlink(bytes.constData());
    ::close(fd);
    return Outcome::failed;
  }
  listenFd_ = fd;
  path_ = path;
  boundDev_ = made.st_dev;
  boundIno_ = made.st_ino;
  acceptThread_ = std::make_unique<AcceptThread>();
  acceptThread_->thread = std::thread(acceptLoop, shared_, fd, wakePipe_[0]);
  return Outcome::listening;
}

void MCPSocketServer::stop() {
  if (listenFd_ < 0) return;
  const char wake = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakePipe_[1], &wake, 1);
  acceptThread_->thread.join();
  acceptThread_.reset();
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
  wakePipe_[0] = wakePipe_[1] = -1;
  ::close(listenFd_);
  listenFd_ = -1;
  // Only the socket this server bound: another instance may own the path now.
  const QByteArray bytes = QFile::encodeName(path_);
  struct stat now;
  if (::lstat(bytes.constData(), &now) == 0 && S_ISSOCK(now.st_mode) && now.st_dev == boundDev_ &&
      now.st_ino == boundIno_)
    ::unlink(bytes.constData());
}

void MCPSocketServer::acceptLoop(std::shared_ptr<Shared> shared, int listenFd, int wakeFd) {
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    const int peer = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      return;
    }
    if (!peerHasUid(peer, ::getuid())) {
      ::close(peer);
      continue;
    }
    auto connection = std::make_shared<Connection>();
    connection->fd = peer;
    connection->maxQueued = shared->limits.maxQueuedBytes;
    if (::pipe2(connection->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      ::close(peer);
      continue;
    }
    {
      std::lock_guard lock(shared->mutex);
      if (shared->closing || shared->active >= shared->limits.maxConnections) {
        connection->sendLine({{"id", QJsonValue::Null}, {"error", "Too many connections"}});
        connection->flush();  // a new socket's buffer takes the one line
        connection->close();
        continue;
      }
      ++shared->active;
      shared->connections.push_back(connection);
    }
    std::thread(serve, shared, connection).detach();
  }
}

void MCPSocketServer::serve(std::shared_ptr<Shared> shared,
                            std::shared_ptr<Connection> connection) {
  const Limits& limits = shared->limits;
  Connection& c = *connection;
  QByteArray buffer;
  std::vector<char> area(65536);
  bool inCall = false;    // a request is being answered: nothing more is read
  bool peerDone = false;  // the peer sends no more
  bool ending = false;    // close once the queue is written
  bool cancel = false;    // the peer went while a call was under way
  for (;;) {
    {
      std::lock_guard guard(c.lock);
      if (c.overflowed) {
        cancel = inCall;
        break;
      }
      if (c.callDone) {
        c.callDone = false;
        inCall = false;
      }
    }
    // The next request, if a whole line is in and none is under way.
    while (!inCall && !ending) {
      const qsizetype end = buffer.indexOf('\n');
      if (end > limits.maxLineBytes || (end < 0 && buffer.size() > limits.maxLineBytes)) {
        c.sendLine({{"id", QJsonValue::Null}, {"error", "Line too long"}});
        ending = true;
        break;
      }
      if (end < 0) break;
      const QByteArray line = buffer.left(end);
      buffer.remove(0, end + 1);
      if (!line.isEmpty()) inCall = answer(shared, connection, line);
    }
    if (peerDone && !inCall) ending = true;
    const bool queued = c.hasQueued();
    if ((ending && !queued) || shared->closing) {
      cancel = inCall;
      break;
    }
    const bool reading = !inCall && !ending;
    pollfd fds[2] = {{c.fd, short((reading ? POLLIN : 0) | (queued ? POLLOUT : 0)), 0},
                     {c.wake[0], POLLIN, 0}};
    // Idle, or a peer that reads nothing of what waits for it: closed.
    const int ready = ::poll(fds, 2, inCall ? -1 : limits.idleTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      cancel = inCall;
      break;
    }
    if (fds[1].revents) c.drainWake();
    const short events = fds[0].revents;
    // POLLHUP: the peer closed its end (a peer that only stopped sending
    // shows as end of stream instead, and is still answered).
    if ((events & (POLLERR | POLLNVAL)) || ((events & POLLHUP) && !(events & POLLIN))) {
      cancel = inCall;
      break;
    }
    if ((events & POLLOUT) && !c.flush()) {
      cancel = inCall;
      break;
    }
    if (events & POLLIN) {
      const ssize_t n = ::read(c.fd, area.data(), area.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) {
        cancel = inCall;
        break;
      }
      if (n == 0)
        peerDone = true;
      else
        buffer.append(area.data(), n);
    }
  }
  // The call under way stops on the main thread.
  if (QCoreApplication* app = QCoreApplication::instance(); cancel && app)
    QMetaObject::invokeMethod(
        app,
        [connection] {
          std::function<void()> stop = std::move(connection->cancel);
          connection->cancel = {};
          if (stop) stop();
        },
        Qt::QueuedConnection);
  connection->close();
  std::lock_guard lock(shared->mutex);
  auto& list = shared->connections;
  list.erase(std::remove(list.begin(), list.end(), connection), list.end());
  --shared->active;
  shared->idle.notify_all();
}

bool MCPSocketServer::answer(const std::shared_ptr<Shared>& shared,
                             const std::shared_ptr<Connection>& connection,
                             const QByteArray& line) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    connection->sendLine({{"id", QJsonValue::Null}, {"error", "Bad JSON line"}});
    return false;
  }
  const QJsonObject request = document.object();
  QJsonValue id = request.value(QStringLiteral("id"));
  if (id.isUndefined()) id = QJsonValue::Null;

  auto run = [](std::shared_ptr<Shared> shared, std::shared_ptr<Connection> connection,
                QJsonObject request, QJsonValue id) -> QCoro::Task<> {
    Progress progress = [connection, id](const QString& message) {
      connection->sendLine({{"id", id}, {"progress", QJsonObject{{"message", message}}}});
    };
    Call call = shared->handler(std::move(request), std::move(progress));
    connection->cancel = std::move(call.cancel);
    QJsonObject reply = co_await std::move(call.reply);
    connection->cancel = {};
    reply.insert(QStringLiteral("id"),
                 reply.contains(QStringLiteral("id")) ? reply.value(QStringLiteral("id")) : id);
    connection->sendLine(reply);
    connection->finishCall();
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  QMetaObject::invokeMethod(
      app,
      [=] {
        if (shared->closing) {
          connection->finishCall();
          return;
        }
        // The task keeps itself alive until it has replied.
        run(shared, connection, request, id);
      },
      Qt::QueuedConnection);
  return true;
}
