// "attach_source": what it answers without input, which paths it refuses or
// finds no folder at, how a path or a name becomes a source and its kind,
// that a folder attached twice is recorded once, and that a stopped call
// attaches nothing. Drives are folders in a volume root of the sandbox with
// a mount table beside them (VolumeFixture); the home folder is the
// fixture's.

#include "Agent/Executor/Tools/Footage/SourceTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Agent/Model/CancelSignal.h"
#include "Engine/Footage/SourceStore.h"
#include "support/VolumeFixture.h"

#include <QDir>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QStandardPaths>

#include <memory>

namespace {

using namespace tooltest;

struct AttachSource : EditToolTest {
  VolumeFixture drives;
  QByteArray savedHome = qgetenv("HOME");
  QList<QList<MediaSource>> ensured;
  QList<QPair<QString, QVariantMap>> events;

  void SetUp() override {
    EditToolTest::SetUp();
    qputenv("HOME", drives.home().toUtf8());
    SourceTools::Services s = SourceTools::defaultServices();
    s.ensure = [this](const QList<MediaSource>& sources) { ensured.append(sources); };
    s.capture = [this](QString event, QVariantMap properties) {
      events.append({event, properties});
    };
    tools().sources = s;
  }
  void TearDown() override {
    qputenv("HOME", savedHome);
    EditToolTest::TearDown();
  }

  QString home(const QString& relative) const { return drives.home() + u'/' + relative; }
  static QString folder(const QString& path) {
    QDir().mkpath(path);
    return path;
  }
  QJsonObject attach(const QJsonObject& input) { return run("attach_source", input); }
};

TEST_F(AttachSource, WithoutInputItListsWhatCanBeAttached) {
  const QString card = drives.plug("CARD");
  const QJsonArray available{QJsonObject{{"name", "CARD"}, {"path", card}, {"kind", "Drive"}}};
  for (const QJsonObject& input :
       {QJsonObject{}, QJsonObject{{"path", " \n"}, {"name", "\t"}}, QJsonObject{{"path", 3}}}) {
    SCOPED_TRACE(QJsonDocument(input).toJson().toStdString());
    EXPECT_EQ(attach(input), (QJsonObject{{"error", "Give a path or the name of a mounted drive."},
                                          {"available", available}}));
  }
  EXPECT_TRUE(doc().sources.isEmpty());
  EXPECT_TRUE(ensured.isEmpty());
}

TEST_F(AttachSource, RefusedAndMissingFoldersChangeNothing) {
  VolumeFixture::file(home("Footage/clip.mov"), 10);
  folder(home(".ssh"));
  const QString card = drives.plug("CARD");
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;  // exact, or the start of a refusal
    bool refused;
  };
  const QList<Case> cases{
      {"a file",
       {{"path", home("Footage/clip.mov")}},
       "No folder at " + home("Footage/clip.mov"),
       false},
      {"a missing folder, written with ~",
       {{"path", "  ~/Nope/ "}},
       "No folder at " + home("Nope"),
       false},
      {"a path wins over a name that matches",
       {{"path", "~/Nope"}, {"name", "CARD"}},
       "No folder at " + home("Nope"),
       false},
      {"no drive of that name", {{"name", "Holiday"}}, "No mounted drive called Holiday.", false},
      {"a system folder", {{"path", "/etc"}}, "Refused: /etc ", true},
      {"inside a system folder", {{"path", "/usr/share"}}, "Refused: /usr/share ", true},
      {"the root", {{"path", "/"}}, "Refused: / ", true},
      {"a hidden folder of the home folder",
       {{"path", "~/.ssh"}},
       "Refused: " + home(".ssh"),
       true},
      {"into a hidden folder by dot segments",
       {{"path", "~/Footage/../.ssh"}},
       "Refused: " + home(".ssh"),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject result = attach(c.input);
    const QString error = result.value("error").toString();
    if (c.refused) {
      EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
      EXPECT_EQ(result.value("cause"), "outside_allowed_folders");
    } else {
      EXPECT_EQ(error, c.error);
    }
    ASSERT_TRUE(result.value("available").isArray());
    EXPECT_EQ(result.value("available").toArray().size(), 1);
    EXPECT_EQ(result.value("available").toArray().at(0)["path"], card);
  }
  EXPECT_TRUE(doc().sources.isEmpty());
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_TRUE(ensured.isEmpty());
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(AttachSource, AFolderIsAttachedOnceInOneUndoStep) {
  for (const char* name : {"a.MOV", "b.mp4", "stills/c.JPG", "d.wav", "e.flac", "notes.txt"})
    VolumeFixture::file(home("Footage/") + QString::fromUtf8(name), 10);
  const QJsonObject first = attach({{"path", "~/Footage"}});
  ASSERT_EQ(first.value("ok"), true) << first.value("error").toString().toStdString();
  EXPECT_FALSE(first.contains("alreadyAttached"));
  EXPECT_EQ(first.value("files"), 5);
  EXPECT_EQ(first.value("videos"), 2);  // MOV in any case is a video; pictures and sounds are not
  EXPECT_TRUE(first.value("note").toString().startsWith("Attached. qor is looking through it"));
  // Never indexed: "indexed" from the (empty) store, no "total" until the
  // indexer publishes progress.
  EXPECT_EQ(first.value("source").toObject(), (QJsonObject{{"name", "Footage"},
                                                           {"path", home("Footage")},
                                                           {"kind", "Folder"},
                                                           {"mounted", true},
                                                           {"indexed", 0}}));
  ASSERT_EQ(doc().sources.size(), 1);
  const MediaSource recorded = doc().sources.at(0);
  EXPECT_EQ(recorded.kind, MediaSource::Kind::folder);
  EXPECT_EQ(recorded.path, home("Footage"));
  EXPECT_EQ(undoSteps(), 1);
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0].first, "library_source_added");
  EXPECT_EQ(events[0].second, (QVariantMap{{"kind", "folder"}}));
  ASSERT_EQ(ensured.size(), 1);
  EXPECT_EQ(ensured[0], QList<MediaSource>{recorded});

  // Again, written another way: the recorded source is ensured again and
  // described; nothing else happens.
  const QJsonObject second = attach({{"path", home("Footage/")}});
  EXPECT_EQ(
      second,
      (QJsonObject{{"ok", true}, {"alreadyAttached", true}, {"source", first.value("source")}}));
  EXPECT_EQ(doc().sources, QList<MediaSource>{recorded});
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_EQ(events.size(), 1);
  ASSERT_EQ(ensured.size(), 2);
  EXPECT_EQ(ensured[1], QList<MediaSource>{recorded});

  store.undo();
  EXPECT_TRUE(doc().sources.isEmpty());
}

TEST_F(AttachSource, APathOnAVolumeIsADrive) {
  const QString card = drives.plug("CARD");                // mounted: offered by the available list
  const QString stick = folder(drives.root() + "/Stick");  // not in the mount table
  folder(card + "/DCIM");
  folder(home("Shoot"));
  struct Case {
    QString path;
    QString name;
    MediaSource::Kind kind;
  };
  const QList<Case> cases{{card, "CARD", MediaSource::Kind::volume},
                          {card + "/DCIM", "DCIM", MediaSource::Kind::volume},
                          {stick, "Stick", MediaSource::Kind::volume},
                          {home("Shoot"), "Shoot", MediaSource::Kind::folder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const QJsonObject result = attach({{"path", c.path}});
    ASSERT_EQ(result.value("ok"), true) << result.value("error").toString().toStdString();
    const QJsonObject source = result.value("source").toObject();
    EXPECT_EQ(source.value("name"), c.name);
    EXPECT_EQ(source.value("kind"), mediaSourceKindLabel(c.kind));
    ASSERT_FALSE(doc().sources.isEmpty());
    EXPECT_EQ(doc().sources.last().kind, c.kind);
    EXPECT_EQ(doc().sources.last().path, c.path);
  }
  EXPECT_EQ(events.last().second, (QVariantMap{{"kind", "folder"}}));
  EXPECT_EQ(events.first().second, (QVariantMap{{"kind", "volume"}}));
}

// The desktop's Google Drive mount (gvfs, in the runtime folder): outside the
// read rule, yet attachable as the available list offers it; only its root.
TEST_F(AttachSource, NamesPickFromTheAvailableList) {
  const QString gvfs =
      QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/gvfs");
  const QString google = folder(gvfs + "/google-drive:host=example.org,user=ada");
  folder(google + "/Trip");
  const auto cleanup = qScopeGuard([&] { QDir(gvfs).removeRecursively(); });
  const QString drive = drives.plug("Drive");
  const QString googleName = QStringLiteral("Google Drive \u00B7 ada@example.org");
  struct Case {
    const char* name;
    QJsonObject input;
    QString path;  // empty: refused
    QString label;
  };
  const QList<Case> cases{
      // Before the mount is attached (an attached source opens its folders).
      {"inside the cloud mount", {{"path", google + "/Trip"}}, {}, {}},
      // An exact name anywhere beats an earlier partial match.
      {"exact, in another case", {{"name", " dRIVE "}}, drive, "Drive"},
      {"the first partial match", {{"name", "goo"}}, google, "Google Drive"},
      {"the cloud root by path", {{"path", google}}, google, "Google Drive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject result = attach(c.input);
    if (c.path.isEmpty()) {
      EXPECT_TRUE(result.value("error").toString().startsWith("Refused: "));
      EXPECT_EQ(result.value("available").toArray().size(), 2);
      continue;
    }
    ASSERT_EQ(result.value("ok"), true) << result.value("error").toString().toStdString();
    const QJsonObject source = result.value("source").toObject();
    EXPECT_EQ(source.value("path"), c.path);
    EXPECT_EQ(source.value("kind"), c.label);
  }
  ASSERT_EQ(doc().sources.size(), 2);  // the second Google Drive call was already attached
  EXPECT_EQ(doc().sources[1].name, googleName);
  EXPECT_EQ(doc().sources[1].kind, MediaSource::Kind::googleDrive);
}

TEST_F(AttachSource, TheDescriptionCountsWhatTheStoreHoldsBeforeAnyProgress) {
  const QString footage = folder(home("Indexed"));
  VolumeFixture::file(footage + "/a.mov", 10);
  ASSERT_TRUE(SourceStore::store(footage).append(footage + "/a.mov", 4, 1, {0.5f},
                                                 std::vector<float>(SourceStore::kDimension, 0.f)));
  const QJsonObject result = attach({{"path", footage}});
  EXPECT_EQ(result.value("source").toObject().value("indexed"), 1);
  EXPECT_FALSE(result.value("source").toObject().contains("total"));
  MediaSource gone;
  gone.path = home("Unplugged");
  EXPECT_EQ(SourceTools::describe(gone).value("mounted"), false);
}

TEST_F(AttachSource, AStoppedCallAttachesNothing) {
  folder(home("Footage"));
  auto stopped = std::make_shared<CancelSignal>();
  stopped->cancel();
  const ToolCallCancel::Scope scope(stopped);
  const QJsonObject result = attach({{"path", "~/Footage"}});
  EXPECT_FALSE(result.contains("ok"));
  EXPECT_TRUE(doc().sources.isEmpty());
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_TRUE(ensured.isEmpty());
  EXPECT_TRUE(events.isEmpty());
}

}  // namespace
