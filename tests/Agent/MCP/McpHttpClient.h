#pragma once
// A raw HTTP client for the loopback server's tests: writes bytes on a
// QTcpSocket of this thread and reads until the server closes, while this
// thread's event loop runs the bridge.

#include "Agent/MCP/MCPHTTPServer.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <memory>

namespace mcptest {

struct HttpAnswer {
  int status = 0;
  QByteArray head;
  QByteArray body;
  bool closed = false;  // the server closed the connection

  QByteArray header(const QByteArray& name) const {
    for (const QByteArray& line : head.split('\n')) {
      const qsizetype colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
        return line.mid(colon + 1).trimmed();
    }
    return {};
  }
  QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

inline HttpAnswer splitAnswer(const QByteArray& bytes, bool closed) {
  HttpAnswer a;
  a.closed = closed;
  const qsizetype blank = bytes.indexOf("\r\n\r\n");
  a.head = blank < 0 ? bytes : bytes.left(blank);
  a.body = blank < 0 ? QByteArray() : bytes.mid(blank + 4);
  const QList<QByteArray> words = a.head.left(a.head.indexOf('\r')).split(' ');
  if (words.size() > 1) a.status = words[1].toInt();
  return a;
}

// Connects, writes `bytes`, and reads until the server closes.
inline HttpAnswer exchange(quint16 port, const QByteArray& bytes, int timeoutMs = 30000) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  // A refusal may arrive, and the connection close, before this thread
  // sees it connected.
  QByteArray got;
  if (!TestSupport::waitUntil(
          [&] {
            got += socket.readAll();
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
          },
          timeoutMs))
    return {};
  if (socket.state() == QAbstractSocket::ConnectedState) socket.write(bytes);
  const bool closed = TestSupport::waitUntil(
      [&] {
        got += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      timeoutMs);
  got += socket.readAll();
  return splitAnswer(got, closed);
}

inline QByteArray httpRequest(const QByteArray& method, const QByteArray& target,
                              const QList<QByteArray>& headers, const QByteArray& body = {}) {
  QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\n";
  for (const QByteArray& h : headers) bytes += h + "\r\n";
  if (method == "POST") bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  return bytes + "\r\n" + body;
}

inline QByteArray rpcBody(const QJsonObject& message) {
  return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

}  // namespace mcptest
