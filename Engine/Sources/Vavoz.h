#pragma once
// The client of Vavoz, an outside asset service that mounts a user's cloud
// footage as drives (through its own desktop client) and indexes it. It
// talks to the service's REST API with the user's personal API key.
//
//   setting            environment      meaning
//   "qor.vavoz.url"    QOR_VAVOZ_URL    the API's base URL; request paths are
//                                       appended. https only (plain http only
//                                       to a loopback host, for tests)
//
// Every request is one HostedCall (a JSON reply of at most
// HostedCall::kJsonMaxBytes) carrying the raw key in "Authorization" and
// "Accept: application/json"; it gives up after 20 s and never follows a
// redirect (the key goes to the configured host only). 401 and 403 mean
// the key was refused.
//
// The key lives in the secret store (service "com.qor.video.vavoz",
// account "api-key") and, once read or stored, in a memory cache. The
// system counts as connected while a key is stored. The drives of the last
// successful connect are remembered in the user default "vavoz.drives" (a
// JSON array of {"id", "name"}).
//
// A drive is expected under the volume roots (/media/<user>,
// /run/media/<user>, /mnt) as a mount point named after it, or named with
// every "/" of its name turned into ":".
//
// Thread contract: the coroutines (apiKey, store, disconnect, workspaces,
// connect, search) run on the main thread, where HostedCall's network and
// the secret store live. cachedKey, knownDrives and mountPoint may be called
// from any thread and stay cheap enough for painting; the key cache is
// guarded by mutex_.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class SecretStore;
class UserDefaults;

class Vavoz {
 public:
  static inline const QString kURLKey = QStringLiteral("qor.vavoz.url");
  static inline const QString kDrivesKey = QStringLiteral("vavoz.drives");
  static inline const QString kSecretService = QStringLiteral("com.qor.video.vavoz");
  static inline const QString kSecretAccount = QStringLiteral("api-key");

  struct Drive {
    QString id;
    QString name;  // the volume name its desktop client mounts it under
    bool operator==(const Drive&) const = default;
    QJsonObject toJson() const;
    // Both keys required, as strings.
    static std::optional<Drive> fromJson(const QJsonValue& value);
  };

  struct Workspace {
    QString id;
    QString name;
    QList<Drive> drives;
    bool operator==(const Workspace&) const = default;
  };

  struct Asset {
    QString id;
    QString driveID;
    QString name;
    QString path;  // inside its drive; may begin with "/"
    std::optional<QString> type;
    std::optional<qint64> sizeBytes;
    std::optional<QString> proxy;
    std::optional<QStringList> previewImages;
    std::optional<QString> transcriptionID;
    std::optional<QStringList> objects;  // names of things seen in it
    std::optional<QString> ocr;
    std::optional<double> score;
    bool operator==(const Asset&) const = default;
    // "id" required as a string; every other key may be missing or null,
    // and of the wrong type makes the asset unreadable, except "objects"
    // (strings, or objects giving their "name" or else "label"; anything
    // else reads as none).
    static std::optional<Asset> fromJson(const QJsonValue& value);
    // Kept by a search: a type saying video, a video file extension, or no type.
    bool looksLikeVideo() const;
  };

  struct Failure {
    enum class Kind { http, network, decoding, noKey, unauthorized, keyNotStored };
    Kind kind = Kind::network;
    int status = 0;  // http: the status (0 for a reply that is not HTTP)
    QString text;    // http: the reply's start; network: the transport's
                     // description; decoding: what could not be read
    bool operator==(const Failure&) const = default;
    // The sentence the user reads.
    QString description() const;
  };

  template <class T>
  struct Result {
    std::optional<T> value;
    std::optional<Failure> failure;
    bool ok() const { return !failure; }
  };

  struct Options {
    SecretStore* secrets = nullptr;    // none: the Vavoz entry of the desktop's store
    UserDefaults* defaults = nullptr;  // none: UserDefaults::standard()
    // Whether a folder is a mount point; none: FileWalk::isMountPoint.
    std::function<bool(const QString&)> isMountPoint = nullptr;
    std::chrono::milliseconds timeout{20000};
  };

  static Vavoz& shared();
  Vavoz();
  explicit Vavoz(Options options);
  ~Vavoz();
  Vavoz(const Vavoz&) = delete;
  Vavoz& operator=(const Vavoz&) = delete;

  // The stored key: from the cache, else read from the secret store once
  // (a non-empty UTF-8 value is cached). Nothing when none is stored.
  QCoro::Task<std::optional<QString>> apiKey();
  // The key as far as this process knows (the cache), without reading.
  std::optional<QString> cachedKey() const;
  // Stores `key` trimmed of white space and line breaks. False, with the
  // cache left empty, when the secret store refused it.
  QCoro::Task<bool> store(QString key);
  // Forgets the key (cache and store) and the remembered drives. False when
  // the secret store could not remove the key.
  QCoro::Task<bool> disconnect();

  // The workspaces with their drives, with `key` or else the stored key.
  // A workspace listed without drives gets its own drives request; one that
  // fails leaves it without drives.
  QCoro::Task<Result<QList<Workspace>>> workspaces(std::optional<QString> key = std::nullopt);
  // Lists the workspaces with the trimmed key, then stores the key and
  // remembers every drive. Any failure stores and remembers nothing.
  QCoro::Task<Result<QList<Workspace>>> connect(QString key);
  // Searches one drive; only the video assets of the reply, in its order.
  // A reply of no known shape gives an empty list.
  QCoro::Task<Result<QList<Asset>>> search(QString query, Drive drive, int limit);

  QList<Drive> knownDrives() const;
  // The drive's mount point, or nothing when it is not mounted.
  std::optional<QString> mountPoint(const Drive& drive) const;

  // The configured base URL, or nothing when it is missing or not https
  // (nor http to a loopback host).
  std::optional<QUrl> baseURL() const;

  // Reply readers (tests).
  static std::optional<QList<Workspace>> readWorkspaces(const QByteArray& body);
  static std::optional<QList<Drive>> readDrives(const QJsonValue& value);
  static QList<Asset> readSearchReply(const QByteArray& body);

 private:
  struct Raw {
    Workspace workspace;
    bool listedDrives = false;  // the listing held a non-empty "drives"
  };
  static std::optional<QList<Raw>> readRawWorkspaces(const QByteArray& body);

  // One call: `segments` are appended to the base URL, each percent-encoded.
  QCoro::Task<Result<QByteArray>> request(QStringList segments, QByteArray method,
                                          std::optional<QJsonObject> body,
                                          std::optional<QString> key);
  void remember(const QList<Drive>& drives);
  void setCache(std::optional<QString> key);

  Options options_;
  mutable QMutex mutex_;  // guards cachedKey_ and generation_
  std::optional<QString> cachedKey_;
  quint64 generation_ = 0;  // raised by every store and disconnect
};
