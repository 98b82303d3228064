// The Vavoz client against the loopback stand-in: the key and its store,
// the request's headers and failures, the workspace and search reply shapes,
// connecting and forgetting, and where drives are mounted.

#include "Engine/Sources/Vavoz.h"
#include "Platform/FileWalk.h"
#include "Platform/Keychain/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Platform/Volumes.h"
#include "support/StandInBackend.h"

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Reply = StandInBackend::Reply;

struct Client {
  QTemporaryDir dir;
  UserDefaults defaults{dir.filePath("defaults.conf")};
  SecretStore secrets{SecretStore::Backend::File, dir.filePath("secrets.json"),
                      Vavoz::kSecretService};
  StandInBackend backend;
  QSet<QString> mounted;
  Vavoz vavoz{options()};

  Vavoz::Options options() {
    defaults.setString(Vavoz::kURLKey, backend.url().toString());
    return {.secrets = &secrets,
            .defaults = &defaults,
            .isMountPoint = [this](const QString& path) { return mounted.contains(path); }};
  }

  Vavoz::Result<QList<Vavoz::Workspace>> workspaces(std::optional<QString> key = "k") {
    return QCoro::waitFor(vavoz.workspaces(key));
  }
  QString error(const Vavoz::Result<QList<Vavoz::Workspace>>& r) {
    return r.failure ? r.failure->description() : QStringLiteral("(no failure)");
  }
};

QJsonArray drives(std::initializer_list<std::pair<const char*, const char*>> list) {
  QJsonArray out;
  for (const auto& [id, name] : list) out.append(QJsonObject{{"id", id}, {"name", name}});
  return out;
}

TEST(Vavoz, KeyIsStoredTrimmedAndReadFromTheStoreOnce) {
  Client c;
  ASSERT_TRUE(QCoro::waitFor(c.vavoz.store(QStringLiteral("  vz_live_abc \n"))));
  EXPECT_EQ(c.vavoz.cachedKey(), QStringLiteral("vz_live_abc"));
  EXPECT_EQ(QCoro::waitFor(c.secrets.read(Vavoz::kSecretAccount)), QByteArray("vz_live_abc"));

  Vavoz later({.secrets = &c.secrets, .defaults = &c.defaults});
  EXPECT_EQ(later.cachedKey(), std::nullopt);
  EXPECT_EQ(QCoro::waitFor(later.apiKey()), QStringLiteral("vz_live_abc"));
  ASSERT_TRUE(QFile::remove(c.dir.filePath("secrets.json")));
  EXPECT_EQ(QCoro::waitFor(later.apiKey()), QStringLiteral("vz_live_abc"));  // the cache

  // Forgetting twice is no error; the key and the drives are gone.
  c.defaults.setData(Vavoz::kDrivesKey, R"([{"id":"d","name":"D"}])");
  EXPECT_TRUE(QCoro::waitFor(c.vavoz.disconnect()));
  EXPECT_TRUE(QCoro::waitFor(c.vavoz.disconnect()));
  EXPECT_EQ(QCoro::waitFor(c.vavoz.apiKey()), std::nullopt);
  EXPECT_TRUE(c.vavoz.knownDrives().isEmpty());
}

TEST(Vavoz, RequestsCarryTheRawKeyAndMapFailures) {
  struct Case {
    const char* name;
    Reply reply;
    QString want;
  };
  const QByteArray cut = QByteArray(199, 'a') + "\xc3\xa9";  // "é" split by the 200-byte cut
  const Case cases[] = {
      {"refused key", Reply::text(403, "no"), "Vavoz did not accept that API key."},
      {"unauthorised", Reply::text(401, ""), "Vavoz did not accept that API key."},
      {"server error", Reply::text(500, "oops"), "Vavoz returned 500: oops"},
      {"empty body", Reply::text(500, ""), "Vavoz returned 500"},
      {"cut character", Reply::text(502, cut), "Vavoz returned 502"},
      {"long body", Reply::text(500, QByteArray(150, 'x') + QByteArray(150, 'y')),
       "Vavoz returned 500: " + QString(150, 'x') + QString(50, 'y')},
      {"redirect not followed", Reply::text(302, "").withHeader("Location", "http://127.0.0.1:1/"),
       "Vavoz returned 302"},
      {"not JSON", Reply::text(200, "<html>"),
       "Vavoz sent something qor could not read (workspaces)."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Client c;
    c.backend.enqueue("/workspaces", k.reply);
    EXPECT_EQ(c.error(c.workspaces("vz_live_key")), k.want);
    const auto sent = c.backend.requests("/workspaces");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].header("Authorization"), "vz_live_key");
    EXPECT_EQ(sent[0].header("Accept"), "application/json");
  }
}

TEST(Vavoz, NothingIsSentWithoutAKeyOrASafeAddress) {
  Client c;
  const auto search = QCoro::waitFor(c.vavoz.search("beach", {"d1", "Drive"}, 8));
  ASSERT_TRUE(search.failure);
  EXPECT_EQ(search.failure->description(), "Connect Vavoz with an API key first.");
  EXPECT_EQ(c.error(c.workspaces(std::nullopt)), "Connect Vavoz with an API key first.");

  // A key holding a line break would write a header of its own.
  EXPECT_EQ(c.error(c.workspaces("abc\r\nX-Injected: 1")), "Vavoz did not accept that API key.");

  for (const char* url : {"http://vavoz.example.org/api", "ftp://127.0.0.1/", "", "not a url"}) {
    SCOPED_TRACE(url);
    c.defaults.setString(Vavoz::kURLKey, QString::fromLatin1(url));
    EXPECT_FALSE(c.vavoz.baseURL());
    EXPECT_FALSE(c.workspaces().ok());
  }
  EXPECT_TRUE(c.backend.requests().isEmpty());
  c.defaults.setString(Vavoz::kURLKey, "https://api.vavoz.example/v1/");
  EXPECT_EQ(c.vavoz.baseURL(), QUrl("https://api.vavoz.example/v1/"));
}

TEST(Vavoz, WorkspaceReplyShapes) {
  const QJsonObject one{{"id", "w1"}, {"name", "Studio"}, {"drives", drives({{"d1", "Shoot"}})}};
  struct Case {
    const char* name;
    QByteArray body;
    std::optional<QStringList> want;  // "id:name:drive ids"
  };
  const QByteArray a = QJsonDocument(QJsonArray{one}).toJson();
  const Case cases[] = {
      {"array", a, QStringList{"w1:Studio:d1"}},
      {"one-member object", "{\"workspaces\": " + a + "}", QStringList{"w1:Studio:d1"}},
      {"several members: first key in order",
       R"({"zeta": [{"id": "z", "drives": [{"id": "dz", "name": "Z"}]}],
           "alpha": [{"id": "a", "name": "A", "drives": [{"id": "da", "name": "A"}]}]})",
       QStringList{"a:A:da"}},
      {"missing name", R"([{"id": "w", "name": null, "drives": [{"id": "d", "name": "D"}]}])",
       QStringList{"w:Workspace:d"}},
      {"empty array", "[]", QStringList{}},
      {"empty object", "{}", std::nullopt},
      {"a member that is no list", R"({"a": [], "b": 3})", std::nullopt},
      {"drive without name", R"([{"id": "w", "drives": [{"id": "d"}]}])", std::nullopt},
      {"id a number", R"([{"id": 7}])", std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto got = Vavoz::readWorkspaces(k.body);
    ASSERT_EQ(got.has_value(), k.want.has_value());
    if (!got) continue;
    QStringList shown;
    for (const Vavoz::Workspace& w : *got) {
      QStringList ids;
      for (const Vavoz::Drive& d : w.drives) ids << d.id;
      shown << w.id + ":" + w.name + ":" + ids.join(",");
    }
    EXPECT_EQ(shown, *k.want);
  }
}

TEST(Vavoz, WorkspacesWithoutDrivesAskForThemOneByOne) {
  Client c;
  c.backend.enqueue(
      "/workspaces",
      Reply::json(200, QJsonArray{
                           QJsonObject{{"id", "a b?c#d%"}, {"drives", QJsonArray{}}},
                           QJsonObject{{"id", "w2"}, {"name", "Two"}},
                           QJsonObject{{"id", "w3"}, {"drives", drives({{"x", "X"}})}},
                           QJsonObject{{"id", "../admin"}},
                       }));
  c.backend.enqueue("/workspaces/a%20b%3Fc%23d%25/drives",
                    Reply::json(200, drives({{"d1", "Shoot"}, {"d2", "Archive"}})));
  c.backend.enqueue("/workspaces/w2/drives", Reply::text(500, "down"));
  const auto r = c.workspaces();
  ASSERT_TRUE(r.ok()) << c.error(r).toStdString();
  ASSERT_EQ(r.value->size(), 4);
  EXPECT_EQ((*r.value)[0].drives, (QList<Vavoz::Drive>{{"d1", "Shoot"}, {"d2", "Archive"}}));
  EXPECT_TRUE((*r.value)[1].drives.isEmpty());
  EXPECT_EQ((*r.value)[2].drives, (QList<Vavoz::Drive>{{"x", "X"}}));
  EXPECT_TRUE((*r.value)[3].drives.isEmpty());
  QStringList paths;
  for (const auto& req : c.backend.requests()) paths << req.path;
  // The listed drives are used as they are; an id with "/" is never sent.
  EXPECT_EQ(paths, (QStringList{"/workspaces", "/workspaces/a%20b%3Fc%23d%25/drives",
                                "/workspaces/w2/drives"}));
  EXPECT_TRUE(c.vavoz.knownDrives().isEmpty());  // listing remembers nothing
}

TEST(Vavoz, ConnectStoresOnlyAfterTheServiceAccepts) {
  Client c;
  c.backend.enqueue("/workspaces",
                    Reply::json(200, QJsonArray{QJsonObject{
                                         {"id", "w"}, {"drives", drives({{"d1", "Shoot"}})}}}));
  const auto first = QCoro::waitFor(c.vavoz.connect(" first\n"));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(c.backend.requests("/workspaces")[0].header("Authorization"), "first");
  EXPECT_EQ(c.vavoz.cachedKey(), QStringLiteral("first"));
  EXPECT_EQ(c.vavoz.knownDrives(), (QList<Vavoz::Drive>{{"d1", "Shoot"}}));
  EXPECT_EQ(c.defaults.data(Vavoz::kDrivesKey), R"([{"id":"d1","name":"Shoot"}])");

  c.backend.enqueue("/workspaces", Reply::text(403, ""));
  const auto refused = QCoro::waitFor(c.vavoz.connect("second"));
  EXPECT_EQ(c.error(refused), "Vavoz did not accept that API key.");
  EXPECT_EQ(c.vavoz.cachedKey(), QStringLiteral("first"));
  EXPECT_EQ(c.vavoz.knownDrives(), (QList<Vavoz::Drive>{{"d1", "Shoot"}}));

  // An account without drives remembers an empty list.
  c.backend.enqueue("/workspaces", Reply::json(200, QJsonArray{}));
  ASSERT_TRUE(QCoro::waitFor(c.vavoz.connect("third")).ok());
  EXPECT_TRUE(c.vavoz.knownDrives().isEmpty());
  EXPECT_EQ(c.vavoz.cachedKey(), QStringLiteral("third"));
}

TEST(Vavoz, AKeyTheStoreRefusesIsReportedAndNotConnected) {
  Client c;
  c.defaults.setData(Vavoz::kDrivesKey, R"([{"id":"old","name":"Old"}])");
  SecretStore broken(SecretStore::Backend::File, "/proc/no-such-folder/secrets.json");
  Vavoz vavoz({.secrets = &broken, .defaults = &c.defaults});
  c.backend.enqueue("/workspaces",
                    Reply::json(200, QJsonArray{QJsonObject{
                                         {"id", "w"}, {"drives", drives({{"d1", "Shoot"}})}}}));
  const auto r = QCoro::waitFor(vavoz.connect("vz_live_abc"));
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->kind, Vavoz::Failure::Kind::keyNotStored);
  EXPECT_EQ(r.failure->description(),
            "qor could not save the API key on this computer, so Vavoz is not connected.");
  EXPECT_EQ(vavoz.cachedKey(), std::nullopt);
  EXPECT_EQ(QCoro::waitFor(vavoz.apiKey()), std::nullopt);
  EXPECT_EQ(vavoz.knownDrives(), (QList<Vavoz::Drive>{{"old", "Old"}}));
}

TEST(Vavoz, RememberedDrivesThatDoNotReadAreNone) {
  Client c;
  for (const QByteArray& data : {QByteArray("not json"), QByteArray(R"({"id":"d"})"),
                                 QByteArray(R"([{"id":"d"}])"), QByteArray()}) {
    SCOPED_TRACE(data.constData());
    c.defaults.setData(Vavoz::kDrivesKey, data);
    EXPECT_TRUE(c.vavoz.knownDrives().isEmpty());
  }
}

TEST(Vavoz, SearchSendsItsBodyAndReadsEveryReplyShape) {
  const QString video = R"({"id": "v", "path": "/a/clip.MOV", "type": "image"})";
  struct Case {
    const char* name;
    QString reply;
    QStringList want;
  };
  const Case cases[] = {
      {"array of assets", "[" + video + R"(, {"id": "w", "type": "Video/MP4"}])", {"v", "w"}},
      {"one malformed asset skipped",
       "[" + video + R"(, {"name": "no id"}, {"id": "n", "size_bytes": "big"}, 3])",
       {"v"}},
      {"results member", R"({"results": [)" + video + "]}", {"v"}},
      {"results not a list, data holds assets",
       R"({"results": {"id": "x"}, "data": [)" + video + "]}",
       {"v"}},
      {"empty results wins over items", R"({"results": [], "items": [)" + video + "]}", {}},
      {"null member skipped", R"({"results": null, "assets": [)" + video + "]}", {"v"}},
      {"rows inside a member are not read", R"({"results": [{"asset": )" + video + "}]}", {}},
      {"top-level rows", R"([{"asset": )" + video + R"(}, {"asset": null}, {"other": 1}])", {"v"}},
      {"the video filter",
       R"([{"id": "jpg", "type": "image/jpeg", "path": "x.jpg"},
           {"id": "png", "path": "x.png"},
           {"id": "wav", "type": "audio/wav", "path": "/a.b/c"},
           {"id": "braw", "type": "raw", "path": "/a/b.BRAW"}])",
       {"png", "braw"}},
      {"no known shape", R"("text")", {}},
      {"not JSON", "<html>", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Client c;
    ASSERT_TRUE(QCoro::waitFor(c.vavoz.store("key")));
    c.backend.enqueue("/search", Reply::text(200, k.reply.toUtf8()));
    const auto r = QCoro::waitFor(c.vavoz.search(" Beach ", {"d1", "Drive"}, 8));
    ASSERT_TRUE(r.ok());
    QStringList ids;
    for (const Vavoz::Asset& a : *r.value) ids << a.id;
    EXPECT_EQ(ids, k.want);
    const auto sent = c.backend.requests("/search");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].json(),
              (QJsonObject{{"query", " Beach "}, {"drive_id", "d1"}, {"limit", 8}}));
  }
}

TEST(Vavoz, AssetsReadEveryFieldAndTheirObjects) {
  const auto a = Vavoz::Asset::fromJson(QJsonDocument::fromJson(R"({
      "id": "a1", "drive_id": "d1", "name": "Clip", "path": "/x/clip.mov", "type": "video",
      "size_bytes": 1234567890123, "proxy": "p", "preview_images": ["i1", "i2"],
      "transcription_id": "t", "ocr": "EXIT", "score": 0.5,
      "objects": [{"label": "dog"}, {"name": "car", "label": "auto"}, {"confidence": 3}]})")
                                            .object());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->driveID, "d1");
  EXPECT_EQ(a->sizeBytes, 1234567890123);
  EXPECT_EQ(a->previewImages, (QStringList{"i1", "i2"}));
  EXPECT_EQ(a->objects, (QStringList{"dog", "car"}));
  EXPECT_EQ(a->score, 0.5);

  const auto objects = [](const char* json) {
    const auto asset = Vavoz::Asset::fromJson(
        QJsonDocument::fromJson(QByteArray(R"({"id": "a", "objects": )") + json + "}").object());
    return asset ? asset->objects : std::optional<QStringList>{QStringList{"(unreadable)"}};
  };
  EXPECT_EQ(objects(R"(["tree", "sky"])"), (QStringList{"tree", "sky"}));
  EXPECT_EQ(objects(R"(["tree", {"name": "sky"}])"), std::nullopt);
  EXPECT_EQ(objects(R"("tree")"), std::nullopt);
  EXPECT_EQ(objects("[]"), QStringList{});
  EXPECT_FALSE(
      Vavoz::Asset::fromJson(QJsonDocument::fromJson(R"({"id": "a", "name": 3})").object()));
  EXPECT_FALSE(Vavoz::Asset::fromJson(
      QJsonDocument::fromJson(R"({"id": "a", "size_bytes": 1.5})").object()));
}

TEST(Vavoz, MountPointsAreFolderNamesUnderTheVolumeRoots) {
  Client c;
  QTemporaryDir roots;
  const QString media = roots.filePath("media/u");
  const QString mnt = roots.filePath("mnt");
  QDir().mkpath(media);
  QDir().mkpath(mnt);
  const Volumes::ScopedLayout layout({{media, mnt}, roots.filePath("mounts")});

  c.mounted = {mnt + "/Shoot", media + "/Client:Final", mnt + "/Client/Final"};
  EXPECT_EQ(c.vavoz.mountPoint({"1", "Shoot"}), mnt + "/Shoot");
  // A name with "/": only as the ":" folder, never as a nested path.
  EXPECT_EQ(c.vavoz.mountPoint({"2", "Client/Final"}), media + "/Client:Final");
  EXPECT_EQ(c.vavoz.mountPoint({"3", "Elsewhere"}), std::nullopt);
  for (const char* name : {"..", ".", ""}) {
    SCOPED_TRACE(name);
    c.mounted.insert(media + "/" + name);
    EXPECT_EQ(c.vavoz.mountPoint({"4", name}), std::nullopt);
  }

  // The real test: a plain folder is no mount point; a mount is.
  QDir().mkpath(media + "/Plain");
  Vavoz real({.secrets = &c.secrets, .defaults = &c.defaults});
  EXPECT_EQ(real.mountPoint({"5", "Plain"}), std::nullopt);
  EXPECT_FALSE(FileWalk::isMountPoint(media + "/Plain"));
  if (QDir("/proc/self").exists()) {
    EXPECT_TRUE(FileWalk::isMountPoint("/proc"));
  }
}

}  // namespace
