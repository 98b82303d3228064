// "relink_to_sources": which names are camera names, which file of a card
// folder each takes, what the library items and clips take from it, and
// the clips left on their proxies because their camera file is too short
// or unreadable. The camera files are made with ffmpeg during the run, in
// a folder attached to the project as a source (the read rule admits it).

#include "Agent/Executor/Tools/Footage/RelinkTool.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Engine/Model/MediaSource.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

using namespace tooltest;

const QString kNeedFolder =
    "folder required \u2014 path to camera originals (e.g. a card's DCIM folder under "
    "/media/<user>, /run/media/<user> or /mnt)";
const QString kNote =
    "Trim in/out points are unchanged \u2014 they now slice the camera originals at the same "
    "source times.";

bool tinyMovie(const QString& path, double seconds) {
  return TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25", "-t",
                                 QString::number(seconds), "-c:v", "libx264", "-preset",
                                 "ultrafast", "-pix_fmt", "yuv420p", "-f", "mov", path});
}

// The card, made once per process:
//   DCIM/   DSC_0250.MOV  3840x2160 turned a quarter (portrait), 23.976 fps, 1.001 s
//           0250.MOV      160x90, 25 fps, 1 s (loses to the DSC_ name)
//           dsc_0300.mov  160x90, 2 s
//           DSC_0400.MOV  160x90, 1 s
//           DSC_0500.MOV  a few bytes of text
//           notes.txt
//   lower/  dsc_0250.mov  160x90, 1 s
//   .hidden/DSC_0250.MOV
struct Card {
  QString root;  // attached to the project as a source
  QString dcim;
  QString lower;
  QString hidden;
  QString notes;
  bool made = false;
};

const Card& card() {
  static const Card c = [] {
    Card k;
    k.root = QDir::cleanPath(TestSupport::sandboxRoot() + "/card");
    k.dcim = k.root + "/DCIM";
    k.lower = k.root + "/lower";
    k.hidden = k.root + "/.hidden";
    k.notes = k.dcim + "/notes.txt";
    for (const QString& d : {k.dcim, k.lower, k.hidden}) QDir().mkpath(d);
    // The quarter turn is a display matrix put on by a stream copy (an
    // encode drops the rotate tag).
    const QString upright = k.root + "/upright.mov";
    k.made = TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=3840x2160:r=24000/1001",
                                     "-t", "1", "-c:v", "libx264", "-preset", "ultrafast",
                                     "-pix_fmt", "yuv420p", upright}) &&
             TestSupport::runFfmpeg({"-i", upright, "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                     "-f", "mov", k.dcim + "/DSC_0250.MOV"}) &&
             tinyMovie(k.dcim + "/0250.MOV", 1) && tinyMovie(k.dcim + "/dsc_0300.mov", 2) &&
             tinyMovie(k.dcim + "/DSC_0400.MOV", 1) && tinyMovie(k.lower + "/dsc_0250.mov", 1) &&
             QFile::copy(k.lower + "/dsc_0250.mov", k.hidden + "/DSC_0250.MOV") &&
             MediaFiles::writeAll(k.dcim + "/DSC_0500.MOV", "not a movie") &&
             MediaFiles::writeAll(k.notes, "shot list");
    return k;
  }();
  return c;
}

QUrl onCard(const QString& folder, const char* name) {
  return QUrl::fromLocalFile(folder + '/' + QString::fromUtf8(name));
}

MediaAsset proxyAsset(const QString& name, double duration = 1) {
  MediaAsset m = RecordBuilders::mediaAsset(QUrl::fromLocalFile("/proxies/" + name + ".mp4"),
                                            duration, true, true, name);
  m.width = 960;
  m.height = 540;
  m.fps = 25;
  return m;
}

VideoClip proxyClip(const QString& name, double sourceStart, double sourceDuration) {
  VideoClip c = RecordBuilders::videoClip(0, sourceDuration, 0,
                                          QUrl::fromLocalFile("/proxies/" + name + ".mp4"), name);
  c.sourceStart = sourceStart;
  return c;
}

AudioClip proxySound(const QString& name, double sourceStart, double sourceDuration) {
  AudioClip a = RecordBuilders::audioClip(0, sourceDuration, 0,
                                          QUrl::fromLocalFile("/proxies/" + name + ".mp4"), name);
  a.sourceStart = sourceStart;
  return a;
}

struct Relink : EditToolTest {
  void SetUp() override {
    EditToolTest::SetUp();
    ASSERT_TRUE(card().made) << "ffmpeg could not make the camera files";
  }
  // `s` with the card attached.
  void loadOnCard(ProjectState s) {
    MediaSource source;
    source.path = card().root;
    s.sources.append(source);
    load(s);
  }
  QJsonObject relink(const QString& folder) {
    return run("relink_to_sources", {{"folder", folder}});
  }
};

TEST(CameraNames, AFirstWordOfFourNumbersIsTheClipNumber) {
  const struct {
    const char* name;
    std::optional<QString> number;
  } cases[] = {
      {"0250", "0250"},
      {"0250 wide shot", "0250"},
      {"   0250  b", "0250"},
      {"\u0660\u0662\u0665\u0660", "\u0660\u0662\u0665\u0660"},  // Arabic-Indic digits
      {"0250.mov", std::nullopt},
      {"0250.MOV wide", std::nullopt},
      {"A0250", std::nullopt},
      {"025", std::nullopt},
      {"02500", std::nullopt},
      {"0250\twide", std::nullopt},  // only spaces part words
      {"", std::nullopt},
      {"    ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RelinkTool::clipNumber(QString::fromUtf8(c.name)), c.number);
  }
}

TEST(CameraNames, TheDscNameWinsAndEveryLetterCaseIsFound) {
  const RelinkTool::CameraFolder all({"0250.MOV", "dsc_0250.mov", "DSC_0250.mov", "Dsc_0250.Mov",
                                      "DSC_0250.MOV", "0250.mov", "DSC_0250.MOV.xmp",
                                      "DSC_0250.mp4", "DSC_0251.MOV"});
  EXPECT_EQ(all.candidates("0250"), (QStringList{"DSC_0250.MOV", "DSC_0250.mov", "Dsc_0250.Mov",
                                                 "dsc_0250.mov", "0250.MOV", "0250.mov"}));
  EXPECT_EQ(RelinkTool::CameraFolder({"dsc_0250.mov"}).candidates("0250"),
            QStringList{"dsc_0250.mov"});
  EXPECT_TRUE(RelinkTool::CameraFolder({"DSC_0250.mp4", "C0250.MOV"}).candidates("0250").isEmpty());
}

TEST_F(Relink, EveryItemOfANumberTakesItsCameraFileAndKeepsItsCuts) {
  const MediaAsset library = [] {
    MediaAsset m = proxyAsset("0250");
    m.bpm = 120;
    m.fileSizeBytes = 4096;
    return m;
  }();
  const MediaAsset clipNamedFile = proxyAsset("0250.mov");
  const MediaAsset interview = proxyAsset("0300 interview", 2);
  const MediaAsset lost = proxyAsset("0999");
  const MediaAsset titles = proxyAsset("Title card");
  const VideoClip wide = [] {
    VideoClip c = proxyClip("0250 wide", 0.2, 0.5);
    c.timelineStart = 4;
    c.speed = 1.5;
    c.track = 1;
    c.opacity = 0.8;
    return c;
  }();
  const VideoClip said = proxyClip("0300 interview", 0, 1.5);
  const AudioClip sound = proxySound("0250", 0, 1.0);
  ProjectState s;
  s.library = {library, clipNamedFile, interview, lost, titles};
  s.clips = {wide, said};
  s.audio = {sound};
  loadOnCard(s);

  const QJsonObject out = relink(card().dcim);
  const QUrl portrait = onCard(card().dcim, "DSC_0250.MOV");
  EXPECT_EQ(out, (QJsonObject{{"ok", true},
                              {"relinkedLibrary", 2},
                              {"relinkedClips", 2},
                              {"relinkedAudio", 1},
                              {"items", QJsonArray{QJsonObject{{"name", "0250"},
                                                               {"resolution", "2160x3840"},
                                                               {"path", "DSC_0250.MOV"}},
                                                   QJsonObject{{"name", "0300 interview"},
                                                               {"resolution", "160x90"},
                                                               {"path", "dsc_0300.mov"}}}},
                              {"missing", QJsonArray{"0999"}},
                              {"note", kNote}}))
      << QJsonDocument(out).toJson().toStdString();

  // The library item takes the file, its turned size, its rate to two
  // decimals and its length; nothing else of it changes.
  MediaAsset relinked = doc().library.at(0);
  EXPECT_EQ(relinked.url, portrait);
  EXPECT_EQ(relinked.fps, 23.98);
  EXPECT_NEAR(relinked.duration, 1.001, 0.01);
  relinked.url = library.url;
  relinked.width = library.width;
  relinked.height = library.height;
  relinked.fps = library.fps;
  relinked.duration = library.duration;
  EXPECT_EQ(relinked, library);
  // A name with the extension on the number is no camera name.
  EXPECT_EQ(doc().library.at(1), clipNamedFile);
  EXPECT_EQ(doc().library.at(3), lost);
  EXPECT_EQ(doc().library.at(4), titles);
  EXPECT_EQ(doc().library.at(2).url, onCard(card().dcim, "dsc_0300.mov"));

  // Clips change their file alone.
  VideoClip expected = wide;
  expected.sourceURL = portrait;
  EXPECT_EQ(doc().clips.at(0), expected);
  EXPECT_EQ(doc().clips.at(1).sourceURL, onCard(card().dcim, "dsc_0300.mov"));
  AudioClip expectedSound = sound;
  expectedSound.sourceURL = portrait;
  EXPECT_EQ(doc().audio.at(0), expectedSound);
  EXPECT_EQ(undoSteps(), 1);

  // The same call again finds everything in place: the same answer, and
  // no second undo step.
  const qint64 revision = store.revision();
  EXPECT_EQ(relink(card().dcim), out);
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_EQ(store.revision(), revision);
  store.undo();
  EXPECT_EQ(doc().library.at(0), library);
  EXPECT_EQ(doc().clips.at(0), wide);
}

TEST_F(Relink, AFileNamedInLowerCaseIsFound) {
  ProjectState s;
  s.library = {proxyAsset("0250")};
  loadOnCard(s);
  const QJsonObject out = relink(card().lower + '/');
  EXPECT_EQ(out["items"][0]["path"].toString(), "dsc_0250.mov");
  EXPECT_EQ(doc().library.at(0).url, onCard(card().lower, "dsc_0250.mov"));
}

TEST_F(Relink, AClipTheCameraFileCannotCoverStaysOnItsProxy) {
  // DSC_0400.MOV lasts 1 s; DSC_0500.MOV cannot be read.
  const MediaAsset short400 = proxyAsset("0400", 3);
  const MediaAsset broken500 = proxyAsset("0500");
  const VideoClip pastTheEnd = proxyClip("0400", 0.5, 1.5);
  const VideoClip within = proxyClip("0400", 0, 0.8);
  const AudioClip longSound = proxySound("0400", 1, 2);
  const VideoClip onBroken = proxyClip("0500", 0, 0.5);
  ProjectState s;
  s.library = {short400, broken500};
  s.clips = {pastTheEnd, within, onBroken};
  s.audio = {longSound};
  loadOnCard(s);

  const QJsonObject out = relink(card().dcim);
  EXPECT_EQ(out["relinkedLibrary"], 1);
  EXPECT_EQ(out["relinkedClips"], 1);
  EXPECT_EQ(out["relinkedAudio"], 0);
  const QJsonArray missing = out["missing"].toArray();
  ASSERT_EQ(missing.size(), 2) << QJsonDocument(out).toJson().toStdString();
  EXPECT_EQ(missing[0].toString(),
            "0400: DSC_0400.MOV lasts 1.0 s, short of the 3.0 s of source its clips use. They "
            "stay on the proxy.");
  EXPECT_TRUE(missing[1].toString().startsWith("0500: \"DSC_0500.MOV\" "));
  EXPECT_TRUE(missing[1].toString().endsWith(" Its items stay on the proxy."));

  EXPECT_EQ(doc().clips.at(0), pastTheEnd);
  EXPECT_EQ(doc().clips.at(1).sourceURL, onCard(card().dcim, "DSC_0400.MOV"));
  EXPECT_EQ(doc().clips.at(2), onBroken);
  EXPECT_EQ(doc().audio.at(0), longSound);
  // The library item takes the shorter file's own length; the unreadable
  // one keeps its proxy whole.
  EXPECT_NEAR(doc().library.at(0).duration, 1.0, 0.01);
  EXPECT_EQ(doc().library.at(1), broken500);
  EXPECT_EQ(undoSteps(), 1);

  // When nothing can move, the call says why and records nothing.
  ProjectState alone;
  alone.clips = {pastTheEnd};
  loadOnCard(alone);
  const qint64 revision = store.revision();
  const QJsonObject none = relink(card().dcim);
  EXPECT_EQ(none["ok"], true);
  EXPECT_EQ(none["relinkedClips"], 0);
  EXPECT_EQ(none["missing"].toArray().size(), 1);
  EXPECT_EQ(doc().clips.at(0), pastTheEnd);
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_EQ(store.revision(), revision);
}

TEST_F(Relink, ThirtyOfThirtyOneItemEntries) {
  ProjectState s;
  for (int i = 1; i <= 31; ++i) s.library.append(proxyAsset(QString("0250 take %1").arg(i)));
  loadOnCard(s);
  const QJsonObject out = relink(card().dcim);
  EXPECT_EQ(out["relinkedLibrary"], 31);
  const QJsonArray items = out["items"].toArray();
  ASSERT_EQ(items.size(), 30);
  EXPECT_EQ(items[29]["name"].toString(), "0250 take 30");
  EXPECT_EQ(doc().library.at(30).url, onCard(card().dcim, "DSC_0250.MOV"));
}

TEST_F(Relink, RefusalsLeaveTheDocumentAlone) {
  ProjectState named;
  named.library = {proxyAsset("0250"), proxyAsset("0999")};
  ProjectState unnamed;
  unnamed.library = {proxyAsset("Interview")};
  unnamed.clips = {proxyClip("0250.mov", 0, 1)};
  const QString outside = QDir::cleanPath(TestSupport::sandboxRoot() + "/elsewhere");
  QDir().mkpath(outside);

  struct Case {
    const char* name;
    const ProjectState* state;
    QJsonObject input;
    QJsonObject answer;
  };
  const QList<Case> cases{
      {"no folder", &named, {}, err(kNeedFolder)},
      {"a folder that is no text", &named, {{"folder", 7}}, err(kNeedFolder)},
      {"an empty folder text", &named, {{"folder", ""}}, err(kNeedFolder)},
      {"a file as the folder",
       &named,
       {{"folder", card().notes}},
       err("Folder not found at " + card().notes)},
      {"nothing there",
       &named,
       {{"folder", card().root + "/gone"}},
       err("Folder not found at " + card().root + "/gone")},
      {"no camera names",
       &unnamed,
       {{"folder", card().dcim}},
       {{"error", "No matching camera files in " + card().dcim}, {"missing", QJsonArray{}}}},
      {"no camera file for any name",
       &named,
       {{"folder", card().root}},
       {{"error", "No matching camera files in " + card().root},
        {"missing", QJsonArray{"0250", "0999"}}}},
      {"a hidden folder",
       &named,
       {{"folder", card().hidden}},
       FileTools::refusalResult(*FileTools::refusal(card().hidden, named))},
      {"outside the readable places",
       &named,
       {{"folder", outside}},
       FileTools::refusalResult(*FileTools::refusal(outside, named))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadOnCard(*c.state);
    const ProjectState before = doc();
    const qint64 revision = store.revision();
    EXPECT_EQ(run("relink_to_sources", c.input), c.answer);
    EXPECT_EQ(doc(), before);
    EXPECT_EQ(store.revision(), revision);
    EXPECT_EQ(undoSteps(), 0);
  }
}

}  // namespace
