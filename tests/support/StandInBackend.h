#pragma once
// A stand-in for the hosted backend on 127.0.0.1 (a free port), speaking
// HTTP/1.1 the way the real one does: the auth token route, the model route
// with event streams, error statuses. Each test scripts the replies per path
// and reads back the requests it got. Every reply closes its connection.
//
//   StandInBackend backend;
//   backend.useAsBackend();  // QOR_BACKEND_URL / QOR_BACKEND_ANON_KEY point here
//   backend.enqueue("/functions/v1/qor-ai", StandInBackend::Reply::events(stream));
//
// Replies can stream in timed parts, close mid-body (`thenCut`) or stay open
// without sending more (`thenHold`); after their parts they can go on with a
// flow of one piece over and over (`endless`, `drip`: as fast as the client
// reads, or one piece every so often) and announce a Content-Length of their
// choosing (`claimingLength`), so a test can send a "10 GiB" body that stops
// when the client does. A path with no queued reply and no
// handler answers 404. Main thread only.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

class QTcpServer;
class QTcpSocket;

class StandInBackend : public QObject {
  Q_OBJECT

 public:
  struct Request {
    QByteArray method;
    QString path;                          // without the query
    QString query;                         // after "?", as sent
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    qint64 receivedAtMs = 0;  // since the stand-in started

    bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QJsonObject json() const;
  };

  struct Part {
    QByteArray bytes;
    int delayMs = 0;  // wait before this part is written
  };

  // Written after the parts: `piece` again and again, `limitBytes` in all
  // (-1: until the client goes), each piece `everyMs` after the last (0: as
  // fast as the client reads, a few MiB ahead at most).
  struct Flow {
    QByteArray piece;
    qint64 limitBytes = -1;
    int everyMs = 0;
  };

  struct Reply {
    enum class End { Complete, Cut, Hold };
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QList<Part> parts;
    bool chunked = false;
    End end = End::Complete;
    std::optional<Flow> flow;
    std::optional<qint64> claimedLength;  // the Content-Length sent instead of the true one

    static Reply json(int status, const QJsonValue& body);
    static Reply text(int status, const QByteArray& body);
    // An event stream, chunked; split into parts of `chunkSize` bytes (0: one
    // part), each written `delayMs` after the previous one.
    static Reply events(const QByteArray& stream, int chunkSize = 0, int delayMs = 0);
    // Status 200 with event-stream headers that never sends a byte of body.
    static Reply silent();

    // Status and type with a body that never ends: `piece` repeated as fast
    // as the client reads (chunked unless a length is claimed).
    static Reply endless(int status, const QByteArray& contentType, const QByteArray& piece);
    // One byte every `everyMs`, without end (chunked unless a length is claimed).
    static Reply drip(int status, const QByteArray& contentType, int everyMs);

    Reply& withHeader(const QByteArray& name, const QByteArray& value);
    // Announces `length` bytes whatever is sent (not chunked then).
    Reply& claimingLength(qint64 length);
    Reply& thenCut();   // close the connection where a complete body would go on
    Reply& thenHold();  // keep the connection open, sending nothing more
  };

  using Handler = std::function<Reply(const Request&)>;

  explicit StandInBackend(QObject* parent = nullptr);
  // Listens on `address` instead of 127.0.0.1 (another loopback address,
  // "127.0.0.2", stands for another host).
  explicit StandInBackend(const QString& address, QObject* parent = nullptr);
  ~StandInBackend() override;

  QUrl url() const;
  quint16 port() const;
  static QString anonKey();

  // Points the client's backend settings (environment overrides) at this
  // stand-in until it is destroyed.
  void useAsBackend();

  // Points the analytics settings (environment overrides) at this stand-in's
  // kAnalyticsPath, which answers 200, until it is destroyed; the events
  // are then read back with requests(kAnalyticsPath).
  void useAsAnalytics();
  static const QString kAnalyticsPath;
  // The "properties" of every analytics event named `name` received so far.
  QList<QJsonObject> analyticsEvents(const QString& name) const;
  static QString analyticsKey();

  // Points the web-font service setting (QOR_FONTS_URL) at this stand-in
  // until it is destroyed; tests then serve "/metadata/fonts", "/css2" and
  // the font files themselves.
  void useAsFontService();

  void enqueue(const QString& path, Reply reply);
  void setHandler(const QString& path, Handler handler);

  // Requests received so far, in order; only those to `path` when given.
  QList<Request> requests(const QString& path = {}) const;

  // A sign-in token reply of the auth route.
  static Reply tokenReply(const QString& accessToken, const QString& refreshToken,
                          qint64 expiresIn = 3600, const QString& userId = QStringLiteral("user-1"),
                          const QString& email = QStringLiteral("ada@example.org"));

 private:
  void setEnvironment(const QList<std::pair<QByteArray, QByteArray>>& values);
  void onConnection();
  void onData(QTcpSocket* socket);
  void respond(QTcpSocket* socket, const Request& request);
  void writePart(QPointer<QTcpSocket> socket, Reply reply, int index);
  void writeFlow(QPointer<QTcpSocket> socket, Reply reply, qint64 sent);
  void finish(QPointer<QTcpSocket> socket, const Reply& reply);

  QTcpServer* server_;
  QElapsedTimer clock_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  QHash<QString, QQueue<Reply>> queued_;
  QHash<QString, Handler> handlers_;
  QList<Request> requests_;
  QList<std::pair<QByteArray, std::optional<QByteArray>>> savedEnv_;
};

// A peer on a thread of its own that answers each request to 127.0.0.1
// (one connection at a time) with status 200 and a chunked body without
// end, written as fast as the socket takes it, until the client goes. The
// stand-in above writes from the main thread, the thread that also reads
// the reply, so it never outruns a reader there; this one does, as a
// real server on a fast link would. Until it is destroyed.
class EndlessPeer {
 public:
  explicit EndlessPeer(QByteArray contentType = "application/octet-stream");
  ~EndlessPeer();
  EndlessPeer(const EndlessPeer&) = delete;
  EndlessPeer& operator=(const EndlessPeer&) = delete;

  QUrl url() const;
  int requests() const;  // requests answered so far

 private:
  void serve();
  QByteArray contentType_;
  int listener_ = -1;
  quint16 port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// Scripted replies of the model route: event streams of the Messages format
// built from the content blocks a test wants the model to answer with.
//
//   backend.enqueue(ModelScript::kRoute,
//                   ModelScript::reply({ModelScript::toolUse("t1", "split_clip", {...})}));
namespace ModelScript {

extern const QString kRoute;  // "/functions/v1/qor-ai"

struct Usage {
  qint64 inputTokens = 10;
  qint64 cacheReadTokens = 0;
  qint64 cacheWriteTokens = 0;
};

QJsonObject text(const QString& text);
QJsonObject toolUse(const QString& id, const QString& name, const QJsonObject& input = {});
// A tool call whose input JSON the output limit cut off mid-object.
QJsonObject cutToolUse(const QString& id, const QString& name);

// The reply with `blocks` in order. `stopReason` empty: "tool_use" when a
// block is a tool call, else "end_turn".
StandInBackend::Reply reply(const QList<QJsonObject>& blocks, const QString& stopReason = {},
                            Usage usage = {});

}  // namespace ModelScript
