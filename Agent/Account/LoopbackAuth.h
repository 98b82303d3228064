#pragma once
// The one-shot loopback listener of browser sign-in. The product's callback
// page sends the sign-in result to http://127.0.0.1:<port>/auth (GET with the
// result as query, or POST with it as body); each request that yields a result
// text gets a fixed "ok" reply, and non-empty texts go to `onFragment`.
//
// Only the attempt's own callback is handed over. A complete request is
// refused with "403 Forbidden" and nothing is delivered when its Host is not
// this listener's "127.0.0.1:<port>", when it carries an Origin other than
// `allowedOrigin` (a request without one, a browser's navigation, passes),
// or when its result text does not carry `expectedState` as "state" (the
// random value the sign-in request sent out; empty refuses every result).
//
// Peers: a connection whose peer socket belongs to another user
// (PeerOwner) is closed on accept without a byte read or written; the
// callback carries tokens for this user only.
//
// Limits: a connection gets `requestLineDeadline` (1 s) from its accept to
// send its request line and `requestDeadline` (3 s) to send a complete
// request, however it trickles in, and is closed without a reply then; so
// is one that sends more than 65,535 bytes without one. At most
// kMaxConnections are open at once; later ones are closed on accept. The
// reply's Access-Control-Allow-Origin names `allowedOrigin` (the product web
// site), never "*"; without one the header is left out. Main thread only.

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
  static constexpr int kMaxConnections = 8;

  // Why a complete request was refused.
  enum class Refusal { foreignHost, foreignOrigin, missingState, wrongState };

  explicit LoopbackAuth(QObject* parent = nullptr);
  ~LoopbackAuth() override;

  std::function<void(const QString&)> onFragment;
  QString allowedOrigin;  // "https://example.org"; empty leaves the header out
  QString expectedState;  // the attempt's "state" value
  std::chrono::milliseconds requestDeadline{3000};
  std::chrono::milliseconds requestLineDeadline{1000};

  // Closes an open listener, then listens on the first free port of `candidates`.
  // Returns false (and listens nowhere) when none can be bound.
  bool start(const QList<quint16>& candidates = ports);
  // Closes the listener; connections still waiting are dropped.
  void stop();
  bool isListening() const;
  quint16 port() const;
  // Connections accepted and still open (answered ones until they close).
  int openConnections() const;

  // The result text of a buffered request, or nullopt while it is incomplete.
  static std::optional<QString> fragmentFromHTTP(const QByteArray& buffer);
  // Why the complete request `buffer`, whose result text is `text`, is
  // refused here; nullopt when it is the attempt's callback.
  std::optional<Refusal> refusal(const QByteArray& buffer, const QString& text) const;
  // The fixed reply, with the given origin (none: no CORS header).
  static QByteArray reply(const QString& origin);
  static QByteArray refusedReply();

 private:
  void onConnection();
  void onData(QTcpSocket* socket);

  QPointer<QTcpServer> server_;
};
