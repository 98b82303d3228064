#include "Agent/MCP/MCPSocketServer.h"

#include "Platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSemaphore>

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

// One accepted peer. `fd` is closed only under writeLock with `closed` set,
// so a late writer never writes into a reused descriptor.
struct MCPSocketServer::Connection {
  int fd = -1;
  std::mutex writeLock;
  bool closed = false;

  void close() {
    std::lock_guard lock(writeLock);
    if (closed) return;
    closed = true;
    ::close(fd);
  }
  // Ends a blocked read from another thread; the owner thread closes.
  void shutdown() {
    std::lock_guard lock(writeLock);
    if (!closed) ::shutdown(fd, SHUT_RDWR);
  }
  void sendLine(const QJsonObject& object) {
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    std::lock_guard lock(writeLock);
    if (closed) return;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
      const ssize_t n = ::send(fd, p, size_t(left), MSG_NOSIGNAL);
      if (n > 0) {
        p += n;
        left -= n;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        ::usleep(2000);
        continue;
      }
      return;  // the peer has gone: the rest of the line is dropped
    }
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
  for (const auto& c : shared_->connections) c->shutdown();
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
    {
      std::lock_guard lock(shared->mutex);
      if (shared->closing || shared->active >= shared->limits.maxConnections) {
        connection->sendLine({{"id", QJsonValue::Null}, {"error", "Too many connections"}});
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
  QByteArray buffer;
  qsizetype scanned = 0;  // bytes of `buffer` known to hold no line feed
  std::vector<char> area(65536);
  for (;;) {
    if (shared->closing) break;
    pollfd wait = {connection->fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, shared->limits.idleTimeoutMs);
    if (ready == 0) break;  // idle too long
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const ssize_t n = ::read(connection->fd, area.data(), area.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(area.data(), n);
    qsizetype end;
    while ((end = buffer.indexOf('\n', scanned)) >= 0) {
      const QByteArray line = buffer.left(end);
      buffer.remove(0, end + 1);
      scanned = 0;
      if (!line.isEmpty()) answer(shared, connection, line);
      if (shared->closing) break;
    }
    scanned = buffer.size();
    if (buffer.size() > shared->limits.maxLineBytes) {
      connection->sendLine({{"id", QJsonValue::Null}, {"error", "Line too long"}});
      break;
    }
  }
  connection->close();
  std::lock_guard lock(shared->mutex);
  auto& list = shared->connections;
  list.erase(std::remove(list.begin(), list.end(), connection), list.end());
  --shared->active;
  shared->idle.notify_all();
}

void MCPSocketServer::answer(const std::shared_ptr<Shared>& shared,
                             const std::shared_ptr<Connection>& connection,
                             const QByteArray& line) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    connection->sendLine({{"id", QJsonValue::Null}, {"error", "Bad JSON line"}});
    return;
  }
  const QJsonObject request = document.object();
  QJsonValue id = request.value(QStringLiteral("id"));
  if (id.isUndefined()) id = QJsonValue::Null;

  auto replied = std::make_shared<QSemaphore>();
  auto run = [](std::shared_ptr<Shared> shared, std::shared_ptr<Connection> connection,
                QJsonObject request, QJsonValue id,
                std::shared_ptr<QSemaphore> replied) -> QCoro::Task<> {
    Progress progress = [connection, id](const QString& message) {
      connection->sendLine({{"id", id}, {"progress", QJsonObject{{"message", message}}}});
    };
    // Built before the await (g++ 12 and awaited temporaries).
    QCoro::Task<QJsonObject> answering = shared->handler(std::move(request), std::move(progress));
    QJsonObject reply = co_await std::move(answering);
    reply.insert(QStringLiteral("id"),
                 reply.contains(QStringLiteral("id")) ? reply.value(QStringLiteral("id")) : id);
    connection->sendLine(reply);
    replied->release();
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [=] {
        if (shared->closing) {
          replied->release();
          return;
        }
        // The task keeps itself alive until it has replied.
        run(shared, connection, request, id, replied);
      },
      Qt::QueuedConnection);
  // One request in flight per connection; stop waiting when the server closes.
  while (!replied->tryAcquire(1, 100))
    if (shared->closing) return;
}
