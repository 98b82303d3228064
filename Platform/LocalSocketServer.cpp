#include "Platform/LocalSocketServer.h"

#include "Platform/AppPaths.h"

#include <QFile>
#include <QFileInfo>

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
#include <thread>
#include <vector>

// State shared by the server and its threads; outlives the server while a
// thread still holds it. Guarded by mutex: connections, active.
struct LocalSocketServer::Shared {
  Handlers handlers;
  Limits limits;
  std::atomic<bool> closing{false};
  std::mutex mutex;
  std::condition_variable idle;  // signalled when `active` drops
  int active = 0;                // connection threads still running
  std::vector<ConnectionPtr> connections;
};

struct LocalSocketServer::AcceptThread {
  std::thread thread;
};

void LocalSocketServer::Connection::close() {
  std::lock_guard guard(lock_);
  if (closed_) return;
  closed_ = true;
  ::close(fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void LocalSocketServer::Connection::pokeLocked() {
  if (closed_) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);  // full: already awake
}

void LocalSocketServer::Connection::poke() {
  std::lock_guard guard(lock_);
  pokeLocked();
}

void LocalSocketServer::Connection::drainWake() {
  char bytes[64];
  while (::read(wake_[0], bytes, sizeof bytes) > 0) {
  }
}

void LocalSocketServer::Connection::sendLine(const QByteArray& line) {
  std::lock_guard guard(lock_);
  if (closed_ || overflowed_) return;
  if (out_.size() - sent_ + line.size() + 1 > maxQueued_) {
    overflowed_ = true;
    out_.clear();
    sent_ = 0;
  } else {
    out_.append(line);
    out_.append('\n');
  }
  pokeLocked();
}

void LocalSocketServer::Connection::release() {
  std::lock_guard guard(lock_);
  released_ = true;
  pokeLocked();
}

bool LocalSocketServer::Connection::hasQueued() {
  std::lock_guard guard(lock_);
  return sent_ < out_.size();
}

// Writes what the peer's socket takes now; false when the peer is gone.
bool LocalSocketServer::Connection::flush() {
  std::lock_guard guard(lock_);
  if (closed_) return false;
  while (sent_ < out_.size()) {
    const ssize_t n = ::send(fd_, out_.constData() + sent_, size_t(out_.size() - sent_),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent_ += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
  out_.clear();
  sent_ = 0;
  return true;
}

namespace {

bool fillAddress(const QByteArray& path, sockaddr_un& address) {
  if (path.size() > LocalSocketServer::kMaxPathBytes) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  return true;
}

}  // namespace

LocalSocketServer::LocalSocketServer(Handlers handlers)
    : LocalSocketServer(std::move(handlers), Limits{}) {}

LocalSocketServer::LocalSocketServer(Handlers handlers, Limits limits)
    : shared_(std::make_shared<Shared>()) {
  shared_->handlers = std::move(handlers);
  shared_->limits = limits;
}

LocalSocketServer::~LocalSocketServer() {
  stop();
  std::unique_lock lock(shared_->mutex);
  shared_->closing = true;
  for (const auto& c : shared_->connections) c->poke();
  shared_->idle.wait(lock, [this] { return shared_->active == 0; });
}

int LocalSocketServer::connectionCount() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->active;
}

bool LocalSocketServer::isLive(const QString& path) {
  sockaddr_un address;
  if (!QFileInfo::exists(path) || !fillAddress(QFile::encodeName(path), address)) return false;
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool live =
      ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return live;
}

bool LocalSocketServer::peerHasUid(int fd, uid_t uid) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return size == sizeof credentials && credentials.uid == uid;
}

LocalSocketServer::Outcome LocalSocketServer::start(const QString& path) {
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

void LocalSocketServer::stop() {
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

void LocalSocketServer::acceptLoop(std::shared_ptr<Shared> shared, int listenFd, int wakeFd) {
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
    connection->fd_ = peer;
    connection->maxQueued_ = shared->limits.maxQueuedBytes;
    if (::pipe2(connection->wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      ::close(peer);
      continue;
    }
    {
      std::lock_guard lock(shared->mutex);
      if (shared->closing || shared->active >= shared->limits.maxConnections) {
        if (!shared->handlers.tooManyLine.isEmpty())
          connection->sendLine(shared->handlers.tooManyLine);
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

void LocalSocketServer::serve(std::shared_ptr<Shared> shared, ConnectionPtr connection) {
  const Limits& limits = shared->limits;
  Connection& c = *connection;
  QByteArray buffer;
  std::vector<char> area(65536);
  bool held = false;      // a line is being answered: nothing more is read
  bool peerDone = false;  // the peer sends no more
  bool ending = false;    // close once the queue is written
  bool abandon = false;   // the connection ends while a line is held
  std::function<void()> abandoned;
  for (;;) {
    {
      std::lock_guard guard(c.lock_);
      if (c.overflowed_) {
        abandon = held;
        break;
      }
      if (c.released_) {
        c.released_ = false;
        held = false;
        abandoned = {};
      }
    }
    // The next line, if a whole one is in and none is held.
    while (!held && !ending) {
      const qsizetype end = buffer.indexOf('\n');
      if (end > limits.maxLineBytes || (end < 0 && buffer.size() > limits.maxLineBytes)) {
        c.sendLine(shared->handlers.tooLongLine);
        ending = true;
        break;
      }
      if (end < 0) break;
      const QByteArray line = buffer.left(end);
      buffer.remove(0, end + 1);
      if (line.isEmpty() || !shared->handlers.line) continue;
      Hold hold = shared->handlers.line(connection, line);
      held = hold.held;
      abandoned = held ? std::move(hold.abandoned) : std::function<void()>{};
    }
    if (peerDone && !held) ending = true;
    const bool queued = c.hasQueued();
    if ((ending && !queued) || shared->closing) {
      abandon = held;
      break;
    }
    const bool reading = !held && !ending;
    pollfd fds[2] = {{c.fd_, short((reading ? POLLIN : 0) | (queued ? POLLOUT : 0)), 0},
                     {c.wake_[0], POLLIN, 0}};
    // Idle, or a peer that reads nothing of what waits for it: closed.
    const int ready = ::poll(fds, 2, held ? -1 : limits.idleTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      abandon = held;
      break;
    }
    if (fds[1].revents) c.drainWake();
    const short events = fds[0].revents;
    // POLLHUP: the peer closed its end (a peer that only stopped sending
    // shows as end of stream instead, and is still answered).
    if ((events & (POLLERR | POLLNVAL)) || ((events & POLLHUP) && !(events & POLLIN))) {
      abandon = held;
      break;
    }
    if ((events & POLLOUT) && !c.flush()) {
      abandon = held;
      break;
    }
    if (events & POLLIN) {
      const ssize_t n = ::read(c.fd_, area.data(), area.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) {
        abandon = held;
        break;
      }
      if (n == 0)
        peerDone = true;
      else
        buffer.append(area.data(), n);
    }
  }
  if (abandon && abandoned) abandoned();
  connection->close();
  std::lock_guard lock(shared->mutex);
  auto& list = shared->connections;
  list.erase(std::remove(list.begin(), list.end(), connection), list.end());
  --shared->active;
  shared->idle.notify_all();
}
