#include "Agent/Account/LoopbackAuth.h"

#include "Agent/Account/SignInResult.h"
#include "Platform/PeerOwner.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

std::optional<QString> strictUtf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

qint64 contentLength(const QStringList& headLines) {
  for (const QString& line : headLines) {
    if (!line.toLower().startsWith(QLatin1String("content-length:"))) continue;
    const QStringList pieces = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() < 2) return 0;
    bool ok = false;
    const qint64 n = pieces.at(1).trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
  }
  return 0;
}

// The first header `name` (lower case, with its colon) of a head's lines,
// trimmed; nullopt when there is none.
std::optional<QString> headerValue(const QStringList& headLines, QLatin1String name) {
  for (qsizetype i = 1; i < headLines.size(); ++i) {
    const QString& line = headLines.at(i);
    if (line.size() >= name.size() && line.first(name.size()).toLower() == name)
      return line.mid(name.size()).trimmed();
  }
  return std::nullopt;
}

const char* const kBufferProperty = "qorRequestBuffer";
const char* const kAcceptedProperty = "qorAccepted";
constexpr qint64 kReadPieceBytes = 8192;
const char* const kDeadlineName = "qorRequestDeadline";
const char* const kLineDeadlineName = "qorRequestLineDeadline";

}  // namespace

const QList<quint16> LoopbackAuth::ports{41217, 41218, 41219};

LoopbackAuth::LoopbackAuth(QObject* parent) : QObject(parent) {}

LoopbackAuth::~LoopbackAuth() { stop(); }

bool LoopbackAuth::start(const QList<quint16>& candidates) {
  stop();
  for (quint16 port : candidates) {
    auto* server = new QTcpServer(this);
    server->setMaxPendingConnections(4);
    if (server->listen(QHostAddress::LocalHost, port)) {
      server_ = server;
      connect(server, &QTcpServer::newConnection, this, &LoopbackAuth::onConnection);
      // A failed accept (a client that left before it was taken, no file
      // descriptors left) pauses accepting; the listener takes up again
      // shortly after, so callers that vanish can't silence it.
      connect(server, &QTcpServer::acceptError, server, [server] {
        QTimer::singleShot(std::chrono::milliseconds(50), server, &QTcpServer::resumeAccepting);
      });
      return true;
    }
    delete server;
  }
  return false;
}

void LoopbackAuth::stop() {
  if (!server_) return;
  server_->close();
  delete server_.data();
  // Connections still reading a request are dropped; answered ones finish
  // flushing their reply on their own.
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
    if (socket->property(kBufferProperty).isValid()) socket->abort();
  }
}

bool LoopbackAuth::isListening() const { return server_ && server_->isListening(); }

quint16 LoopbackAuth::port() const { return isListening() ? server_->serverPort() : 0; }

int LoopbackAuth::openConnections() const {
  int open = 0;
  for (const QTcpSocket* socket : findChildren<QTcpSocket*>())
    if (socket->property(kAcceptedProperty).isValid() &&
        socket->state() != QAbstractSocket::UnconnectedState)
      ++open;
  return open;
}

void LoopbackAuth::onConnection() {
  while (server_ && server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    socket->setParent(this);
    // Another user's connection never reaches the cap nor sees a reply.
    if (!PeerOwner::sameUser(int(socket->socketDescriptor())) ||
        openConnections() >= kMaxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setProperty(kAcceptedProperty, true);
    // Requests are read in pieces of at most 8 KiB, so the size limit below
    // holds however fast a client sends.
    socket->setReadBufferSize(kReadPieceBytes);
    socket->setProperty(kBufferProperty, QByteArray());
    // One deadline for the whole request, never restarted by what arrives.
    auto* deadline = new QTimer(socket);
    deadline->setObjectName(QLatin1String(kDeadlineName));
    deadline->setSingleShot(true);
    deadline->setInterval(requestDeadline);
    connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
    // A shorter one for the request line, so idle connections can't hold
    // the slots for the whole deadline.
    auto* lineDeadline = new QTimer(socket);
    lineDeadline->setObjectName(QLatin1String(kLineDeadlineName));
    lineDeadline->setSingleShot(true);
    lineDeadline->setInterval(std::min(requestLineDeadline, requestDeadline));
    connect(lineDeadline, &QTimer::timeout, socket, &QTcpSocket::abort);
    lineDeadline->start();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    deadline->start();
    if (socket->bytesAvailable() > 0) onData(socket);
  }
}

void LoopbackAuth::onData(QTcpSocket* socket) {
  if (!socket->property(kBufferProperty).isValid()) return;  // already answered
  QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
  if (buffer.contains('\n'))
    if (auto* line = socket->findChild<QTimer*>(QLatin1String(kLineDeadlineName))) line->stop();

  const std::optional<QString> text = fragmentFromHTTP(buffer);
  if (!text) {
    if (buffer.size() > kMaxRequestBytes) {
      socket->setProperty(kBufferProperty, QVariant());
      socket->abort();
      return;
    }
    socket->setProperty(kBufferProperty, buffer);
    return;
  }
  socket->setProperty(kBufferProperty, QVariant());
  for (QTimer* deadline : socket->findChildren<QTimer*>()) deadline->stop();
  if (refusal(buffer, *text)) {
    socket->write(refusedReply());
    socket->disconnectFromHost();
    return;
  }
  socket->write(reply(allowedOrigin));
  socket->disconnectFromHost();
  if (!text->isEmpty() && onFragment) onFragment(*text);
}

std::optional<LoopbackAuth::Refusal> LoopbackAuth::refusal(const QByteArray& buffer,
                                                           const QString& text) const {
  const qsizetype blank = buffer.indexOf("\r\n\r\n");
  const QStringList lines =
      QString::fromUtf8(buffer.first(std::max<qsizetype>(blank, 0))).split(QStringLiteral("\r\n"));
  const std::optional<QString> host = headerValue(lines, QLatin1String("host:"));
  const QString ownHost = QStringLiteral("127.0.0.1:%1").arg(port());
  if (!host || port() == 0 || host->compare(ownHost, Qt::CaseInsensitive) != 0)
    return Refusal::foreignHost;
  const std::optional<QString> origin = headerValue(lines, QLatin1String("origin:"));
  if (origin && (allowedOrigin.isEmpty() || *origin != allowedOrigin))
    return Refusal::foreignOrigin;
  const QString state = SignInResult::stateIn(text);
  if (state.isEmpty()) return Refusal::missingState;
  if (!SignInResult::sameState(state, expectedState)) return Refusal::wrongState;
  return std::nullopt;
}

std::optional<QString> LoopbackAuth::fragmentFromHTTP(const QByteArray& buffer) {
  const qsizetype blank = buffer.indexOf("\r\n\r\n");
  if (blank < 0) return std::nullopt;
  const std::optional<QString> head = strictUtf8(QByteArrayView(buffer).first(blank));
  if (!head) return QString();
  const QStringList lines = head->split(QStringLiteral("\r\n"));
  const QStringList words = lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.size() < 2) return QString();
  const QString& method = words.at(0);
  const QString& path = words.at(1);
  const bool withQuery = path.startsWith(QLatin1String("/auth?"));
  if (path != QLatin1String("/auth") && !withQuery) return QString();

  if (method == QLatin1String("GET")) return withQuery ? path.mid(6) : QString();
  if (method != QLatin1String("POST")) return QString();
  const qint64 length = contentLength(lines);
  const QByteArrayView body = QByteArrayView(buffer).sliced(blank + 4);
  if (body.size() < length) return std::nullopt;
  return strictUtf8(body.first(length)).value_or(QString());
}

QByteArray LoopbackAuth::reply(const QString& origin) {
  QByteArray out = "HTTP/1.1 200 OK\r\n";
  if (!origin.isEmpty()) out += "Access-Control-Allow-Origin: " + origin.toUtf8() + "\r\n";
  out += "Content-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  return out;
}

QByteArray LoopbackAuth::refusedReply() {
  return "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: "
         "close\r\n\r\n";
}
