#pragma once
// The one-shot loopback listener of browser sign-in. The product's callback
// page sends the sign-in result to http://127.0.0.1:<port>/auth (GET with the
// result as query, or POST with it as body); each request that yields a result
// text gets a fixed "ok" reply, and non-empty texts go to `onFragment`.
//
// Limits: a connection that stays quiet for `idleLimit` (3 s) without a
// complete request is closed without a reply, and so is one that sends more
// than 65,535 bytes without one. The reply's Access-Control-Allow-Origin names
// `allowedOrigin` (the product web site), never "*"; without one the header
// is left out. Main thread only.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

class LoopbackAuth : public QObject {
  Q_OBJECT

 public:
  static const QList<quint16> ports;  // 41217, 41218, 41219, tried in order
  static constexpr qsizetype kMaxRequestBytes = 65535;

  explicit LoopbackAuth(QObject* parent = nullptr);
  ~LoopbackAuth() override;

  std::function<void(const QString&)> onFragment;
  QString allowedOrigin;  // "https://example.org"; empty leaves the header out
  std::chrono::milliseconds idleLimit{3000};

  // Closes an open listener, then listens on the first free port of `candidates`.
  // Returns false (and listens nowhere) when none can be bound.
  bool start(const QList<quint16>& candidates = ports);
  // Closes the listener; connections still waiting are dropped.
  void stop();
  bool isListening() const;
  quint16 port() const;

  // The result text of a buffered request, or nullopt while it is incomplete.
  static std::optional<QString> fragmentFromHTTP(const QByteArray& buffer);
  // The fixed reply, with the given origin (none: no CORS header).
  static QByteArray reply(const QString& origin);

 private:
  void onConnection();
  void onData(QTcpSocket* socket);

  QPointer<QTcpServer> server_;
};
