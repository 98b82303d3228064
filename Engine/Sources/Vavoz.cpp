#include "Engine/Sources/Vavoz.h"

#include "Platform/AppPaths.h"
#include "Platform/FileWalk.h"
#include "Platform/HostedCall.h"
#include "Platform/Keychain/SecretStore.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "Platform/Volumes.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QStringDecoder>

#include <memory>

namespace {

template <class T>
Vavoz::Result<T> failed(Vavoz::Failure::Kind kind, int status = 0, QString text = {}) {
  return {std::nullopt, Vavoz::Failure{kind, status, std::move(text)}};
}

// The whole of `bytes` as UTF-8, or nothing when it is not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// A line break or other control character would end the header early and
// let the text write headers of its own.
bool isHeaderSafe(const QString& text) {
  return std::none_of(text.begin(), text.end(),
                      [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// One path segment as the service gave it: never empty, "." or "..", and
// without "/", so it cannot reach another route.
bool isSafeSegment(const QString& id) {
  return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") &&
         !id.contains(u'/');
}

// A volume folder name: one path component.
bool isSafeFolderName(const QString& name) {
  return isSafeSegment(name) && !name.contains(QChar(0));
}

}  // namespace

QString Vavoz::Failure::description() const {
  switch (kind) {
    case Kind::http:
      return QStringLiteral("Vavoz returned %1").arg(status) +
             (text.isEmpty() ? QString() : QStringLiteral(": ") + text);
    case Kind::network:
      return text;
    case Kind::decoding:
      return QStringLiteral("Vavoz sent something qor could not read (%1).").arg(text);
    case Kind::noKey:
      return QStringLiteral("Connect Vavoz with an API key first.");
    case Kind::unauthorized:
      return QStringLiteral("Vavoz did not accept that API key.");
    case Kind::keyNotStored:
      return QStringLiteral(
          "qor could not save the API key on this computer, so Vavoz is not connected.");
  }
  return {};
}

Vavoz& Vavoz::shared() {
  static Vavoz* client = [] {
    static SecretStore secrets(SecretStore::chooseBackend(SecretStore::currentEnvironment()),
                               AppPaths::dataFile(QStringLiteral("vavoz-secrets.json")),
                               kSecretService);
    return new Vavoz(Options{.secrets = &secrets});  // lives as long as the process
  }();
  return *client;
}

Vavoz::Vavoz() : Vavoz(Options{}) {}

Vavoz::Vavoz(Options options) : options_(std::move(options)) {
  if (!options_.defaults) options_.defaults = &UserDefaults::standard();
  if (!options_.isMountPoint) options_.isMountPoint = &FileWalk::isMountPoint;
  if (!options_.secrets) options_.secrets = &SecretStore::standard();
}

Vavoz::~Vavoz() = default;

// ---- the key ------------------------------------------------------------------

std::optional<QString> Vavoz::cachedKey() const {
  QMutexLocker lock(&mutex_);
  return cachedKey_;
}

void Vavoz::setCache(std::optional<QString> key) {
  QMutexLocker lock(&mutex_);
  ++generation_;
  cachedKey_ = std::move(key);
}

QCoro::Task<std::optional<QString>> Vavoz::apiKey() {
  quint64 generation = 0;
  {
    QMutexLocker lock(&mutex_);
    if (cachedKey_) co_return cachedKey_;
    generation = generation_;
  }
  const std::optional<QByteArray> data = co_await options_.secrets->read(kSecretAccount);
  std::optional<QString> key = data ? strictUtf8(*data) : std::nullopt;
  if (key && key->isEmpty()) key.reset();
  QMutexLocker lock(&mutex_);
  // A store or disconnect during the read wins over what was read.
  if (generation_ != generation) co_return cachedKey_;
  if (key) cachedKey_ = key;
  co_return key;
}

QCoro::Task<bool> Vavoz::store(QString key) {
  const QString trimmed = key.trimmed();
  quint64 generation = 0;
  {
    QMutexLocker lock(&mutex_);
    generation = ++generation_;
    cachedKey_.reset();
  }
  const bool stored = co_await options_.secrets->write(kSecretAccount, trimmed.toUtf8());
  if (!stored) {
    Log::line(QString::fromUtf8("vavoz"),
              QString::fromUtf8("the secret store refused the API key"));
    co_return false;
  }
  QMutexLocker lock(&mutex_);
  if (generation_ == generation) cachedKey_ = trimmed;
  co_return true;
}

QCoro::Task<bool> Vavoz::disconnect() {
  setCache(std::nullopt);
  options_.defaults->remove(kDrivesKey);
  const bool removed = co_await options_.secrets->remove(kSecretAccount);
  if (!removed)
    Log::line(QString::fromUtf8("vavoz"), QString::fromUtf8("the secret store kept the API key"));
  co_return removed;
}

// ---- requests ---------------------------------------------------------------------

std::optional<QUrl> Vavoz::baseURL() const {
  QString text = qEnvironmentVariable("QOR_VAVOZ_URL").trimmed();
  if (text.isEmpty()) text = options_.defaults->string(kURLKey).trimmed();
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
  if (url.scheme() == u"https") return url;
  if (url.scheme() != u"http") return std::nullopt;
  const QHostAddress host(url.host());
  if (url.host() == u"localhost" || (!host.isNull() && host.isLoopback())) return url;
  return std::nullopt;
}

QCoro::Task<Vavoz::Result<QByteArray>> Vavoz::request(QStringList segments, QByteArray method,
                                                      std::optional<QJsonObject> body,
                                                      std::optional<QString> key) {
  using Kind = Failure::Kind;
  if (!key) key = co_await apiKey();
  if (!key) co_return failed<QByteArray>(Kind::noKey);
  if (!isHeaderSafe(*key)) co_return failed<QByteArray>(Kind::unauthorized);
  const std::optional<QUrl> base = baseURL();
  if (!base)
    co_return failed<QByteArray>(
        Kind::network, 0,
        QString::fromUtf8("The Vavoz service address is not set, or is not an https address."));

  QUrl url = *base;
  QString path = url.path(QUrl::FullyEncoded);
  while (path.endsWith(u'/')) path.chop(1);
  for (const QString& segment : segments)
    path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
  url.setPath(path, QUrl::TolerantMode);
  url.setQuery(QString());
  url.setFragment(QString());

  if (method != "GET" && method != "POST")
    co_return failed<QByteArray>(Kind::network, 0,
                                 QString::fromUtf8("qor does not send that request to Vavoz."));
  HostedCall::Call call;
  call.method = method;
  call.url = url;
  call.headers.insert(QStringLiteral("Authorization"), *key);
  call.headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
  if (body) {
    call.contentType = QByteArrayLiteral("application/json");
    call.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
  }
  call.deadline = options_.timeout;
  call.transferTimeout = options_.timeout;
  call.service = QStringLiteral("Vavoz");
  const ::Result<HostedCall::Reply> answer = co_await HostedCall::send(std::move(call));
  // No HTTP answer, a limit passed, or the connection failed mid-reply.
  if (!answer) co_return failed<QByteArray>(Kind::network, 0, answer.error().reason);
  const int status = answer->status;
  if (answer->ok()) co_return Result<QByteArray>{answer->body, std::nullopt};
  if (status == 401 || status == 403) co_return failed<QByteArray>(Kind::unauthorized);
  co_return failed<QByteArray>(Kind::http, status,
                               strictUtf8(answer->body.left(200)).value_or(QString()));
}

// ---- workspaces and drives ----------------------------------------------------------

QCoro::Task<Vavoz::Result<QList<Vavoz::Workspace>>> Vavoz::workspaces(std::optional<QString> key) {
  // Arguments are made before co_await: a braced list or a string literal
  // converted inside one trips g++ 12 ("array used as initializer").
  const QByteArray get("GET");
  const QString workspacesSegment = QString::fromUtf8("workspaces");
  QStringList path;
  path << workspacesSegment;
  const Result<QByteArray> listed = co_await request(path, get, std::nullopt, key);
  if (!listed.ok()) co_return Result<QList<Workspace>>{std::nullopt, listed.failure};
  std::optional<QList<Raw>> raws = readRawWorkspaces(*listed.value);
  if (!raws) co_return failed<QList<Workspace>>(Failure::Kind::decoding, 0, workspacesSegment);

  QList<Workspace> out;
  for (Raw& raw : *raws) {
    Workspace& w = raw.workspace;
    // One workspace at a time; a failure leaves this one without drives.
    if (!raw.listedDrives && isSafeSegment(w.id)) {
      QStringList drivesPath;
      drivesPath << workspacesSegment << w.id << QString::fromUtf8("drives");
      const Result<QByteArray> drives = co_await request(drivesPath, get, std::nullopt, key);
      if (drives.ok()) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(*drives.value, &parseError);
        if (parseError.error == QJsonParseError::NoError)
          w.drives = readDrives(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()))
                         .value_or(QList<Drive>{});
      }
    } else if (!raw.listedDrives) {
      Log::line(
          QString::fromUtf8("vavoz"),
          QString::fromUtf8("a workspace id is not one path segment; its drives are not asked"));
    }
    out.append(w);
  }
  co_return Result<QList<Workspace>>{out, std::nullopt};
}

QCoro::Task<Vavoz::Result<QList<Vavoz::Workspace>>> Vavoz::connect(QString key) {
  const QString trimmed = key.trimmed();
  Result<QList<Workspace>> listed = co_await workspaces(trimmed);
  if (!listed.ok()) co_return listed;
  if (!co_await store(trimmed)) co_return failed<QList<Workspace>>(Failure::Kind::keyNotStored);
  QList<Drive> drives;
  for (const Workspace& w : *listed.value) drives += w.drives;
  remember(drives);
  co_return listed;
}

void Vavoz::remember(const QList<Drive>& drives) {
  QJsonArray array;
  for (const Drive& d : drives) array.append(d.toJson());
  options_.defaults->setData(kDrivesKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<Vavoz::Drive> Vavoz::knownDrives() const {
  const QByteArray data = options_.defaults->data(kDrivesKey);
  if (data.isEmpty()) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(data);
  if (!doc.isArray()) return {};
  return readDrives(doc.array()).value_or(QList<Drive>{});
}

std::optional<QString> Vavoz::mountPoint(const Drive& drive) const {
  QString colons = drive.name;
  colons.replace(u'/', u':');
  const QStringList roots = Volumes::layout().roots;
  for (const QString& name : {drive.name, colons}) {
    if (!isSafeFolderName(name)) continue;
    for (const QString& root : roots) {
      const QString candidate = root + u'/' + name;
      if (options_.isMountPoint(candidate)) return candidate;
    }
  }
  return std::nullopt;
}
