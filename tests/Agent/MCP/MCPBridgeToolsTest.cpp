// The bridge-only tools: projects, takes, the in-app agent, and the owner's
// consent before voice cloning.

#include "McpFixture.h"

#include "Engine/Edit/EditFixtures.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/RecentProjects.h"
#include "Engine/Takes/TakeStores.h"
#include "Engine/Takes/VoiceConsent.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <chrono>

namespace {

using namespace mcptest;
using namespace std::chrono_literals;

using ProjectTools = McpFixture;

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(ProjectTools, NewSaveAndOpenRoundTrip) {
  EXPECT_EQ(payloadOf(call("new_project", {{"name", 5}})),
            (QJsonObject{{"ok", true}, {"project", "New project"}}));
  EXPECT_EQ(payloadOf(call("new_project", {{"name", "Promo"}})),
            (QJsonObject{{"ok", true}, {"project", "Promo"}}));
  EXPECT_EQ(payloadOf(call("save_project", {{"path", 7}})),
            (QJsonObject{{"error", "No current file \u2014 pass a path"}}));

  const QString path = root.path() + "/cut.qor";
  EXPECT_EQ(payloadOf(call("save_project", {{"path", path}})),
            (QJsonObject{{"ok", true}, {"path", path}}));
  EXPECT_EQ(ProjectFile::load(path).state.name, "cut");
  EXPECT_EQ(payloadOf(call("save_project")), (QJsonObject{{"ok", true}, {"path", path}}));

  ProjectState other;
  other.name = "other";
  other.clips = {EditFixtures::video(0, 4)};
  const QString second = root.path() + "/other.qor";
  ProjectFile::save(other, second);
  EXPECT_EQ(payloadOf(call("open_project", {{"path", second}})),
            (QJsonObject{
                {"ok", true}, {"project", "other"}, {"clips", 1}, {"audio", 0}, {"motions", 0}}));
  EXPECT_EQ(store.state().clips.size(), 1);
  EXPECT_EQ(payloadOf(call("open_project")), (QJsonObject{{"error", "open_project needs a path"}}));
}

// An untitled project holding work is kept as a dated project before
// open_project or new_project replaces it: a file in the projects folder,
// in the recent list, not adopted, with the document's id (its
// conversation's key) kept.
TEST_F(ProjectTools, UnsavedWorkIsKeptBeforeAnotherProjectReplacesIt) {
  ProjectState other;
  other.name = "other";
  other.clips = {EditFixtures::video(0, 4)};
  const QString otherPath = root.path() + "/other.qor";
  ProjectFile::save(other, otherPath);
  const QString projects = root.path() + "/data/projects";
  auto recentPaths = [this] {
    QStringList paths;
    for (const RecentProjects::Entry& e : recents.entries()) paths << e.path;
    return paths;
  };
  auto untitledWork = [this](const QString& name) {
    ProjectState work;
    work.name = name;
    work.clips = {EditFixtures::video(0, 3)};
    persistence->newProject();
    store.mutate([&](ProjectState& s) {
      s.name = work.name;
      s.clips = work.clips;
    });
    return store.state();
  };

  struct Case {
    const char* name;
    const char* tool;
    QJsonObject input;
  };
  const Case cases[] = {
      {"open_project", "open_project", {{"path", otherPath}}},
      {"new_project", "new_project", {{"name", "Next"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectState work = untitledWork(QString::fromLatin1(c.name) + " work");
    const QJsonObject reply = payloadOf(call(c.tool, c.input));
    EXPECT_EQ(reply.value("ok"), true) << QJsonDocument(reply).toJson().constData();
    const QStringList dated =
        QDir(projects).entryList({QString::fromLatin1(c.name) + " work \u2014 *.qor"});
    ASSERT_EQ(dated.size(), 1);
    const QString datedPath = projects + "/" + dated.first();
    const ProjectState kept = ProjectFile::load(datedPath).state;
    EXPECT_EQ(kept.clips, work.clips);
    EXPECT_EQ(kept.documentID, work.documentID);
    EXPECT_TRUE(recentPaths().contains(datedPath));
    EXPECT_NE(persistence->currentURL(), std::optional<QString>(datedPath));
    EXPECT_NE(store.state().documentID, work.documentID);
    if (reply.contains("previousProjectSavedTo"))
      EXPECT_EQ(reply.value("previousProjectSavedTo").toString(), datedPath);
  }

  // A new empty project holds nothing to keep.
  persistence->newProject();
  const QStringList before = QDir(projects).entryList(QDir::Files);
  EXPECT_EQ(payloadOf(call("new_project")),
            (QJsonObject{{"ok", true}, {"project", "New project"}}));
  EXPECT_EQ(QDir(projects).entryList(QDir::Files), before);
}

// A project whose media is offline still opens, and the document is
// replaced: the tool says it opened, with the warning beside; a file that
// does not open is the error.
TEST_F(ProjectTools, OpeningWithMediaOfflineIsASuccessWithAWarning) {
  ProjectState offline;
  offline.name = "offline";
  offline.clips = {EditFixtures::video(0, 4)};
  MediaAsset gone;
  gone.name = "gone";
  gone.url = QUrl::fromLocalFile(root.path() + "/unplugged/gone.mov");
  offline.library = {gone};
  const QString path = root.path() + "/offline.qor";
  ProjectFile::save(offline, path);
  EXPECT_EQ(payloadOf(call("open_project", {{"path", path}})),
            (QJsonObject{{"ok", true},
                         {"project", "offline"},
                         {"clips", 1},
                         {"audio", 0},
                         {"motions", 0},
                         {"warning", "Media offline, kept in place: gone"}}));
  EXPECT_EQ(store.state().name, "offline");

  QFile broken(root.path() + "/broken.qor");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not json");
  broken.close();
  const QJsonObject failed = payloadOf(call("open_project", {{"path", broken.fileName()}}));
  EXPECT_FALSE(failed.value("error").toString().isEmpty());
  EXPECT_FALSE(failed.contains("ok"));
  EXPECT_EQ(store.state().name, "offline");
}

// Project paths: ".qor" files only, no symbolic links, and never a save over
// a file that is not a qor project. Each refusal keeps the file and the
// document as they were.
TEST_F(ProjectTools, RefusesPathsThatAreNotProjectFiles) {
  const QString dir = root.path();
  const QString project = dir + "/real.qor";
  ProjectFile::save(ProjectState{}, project);
  QFile notes(dir + "/notes.qor");
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("my notes, not a project");
  notes.close();
  QFile text(dir + "/notes.txt");
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("{\"state\": {}, \"version\": 1}");
  text.close();
  ASSERT_TRUE(QFile::link(project, dir + "/link.qor"));
  ASSERT_TRUE(QDir(dir).mkdir("folder.qor"));

  const struct {
    const char* name;
    const char* tool;
    QString path;
    const char* errorStart;
  } cases[] = {
      {"save over a file that is not a project", "save_project", dir + "/notes.qor",
       "Not overwriting "},
      {"save to another extension", "save_project", dir + "/notes.txt",
       "Project files end in .qor"},
      {"save through a symbolic link", "save_project", dir + "/link.qor",
       "Not following the symbolic link"},
      {"save onto a folder", "save_project", dir + "/folder.qor", "Not a project file"},
      {"save to a relative path", "save_project", "cut.qor", "Give an absolute path"},
      {"open another extension", "open_project", dir + "/notes.txt", "Project files end in .qor"},
      {"open through a symbolic link", "open_project", dir + "/link.qor",
       "Not following the symbolic link"},
      {"open a file that is not a project", "open_project", dir + "/notes.qor",
       "Couldn't open project: "},
      {"open a missing file", "open_project", dir + "/gone.qor", "No project file at "},
  };
  const QByteArray notesBytes = bytesOf(dir + "/notes.qor");
  const QByteArray textBytes = bytesOf(dir + "/notes.txt");
  const QByteArray projectBytes = bytesOf(project);
  store.load(ProjectState{});
  const QUuid document = store.state().documentID;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject reply = call(c.tool, {{"path", c.path}});
    EXPECT_TRUE(isErrorReply(reply));
    EXPECT_TRUE(payloadOf(reply)["error"].toString().startsWith(c.errorStart))
        << payloadOf(reply)["error"].toString().toStdString();
    EXPECT_EQ(store.state().documentID, document);
  }
  EXPECT_EQ(bytesOf(dir + "/notes.qor"), notesBytes);
  EXPECT_EQ(bytesOf(dir + "/notes.txt"), textBytes);
  EXPECT_EQ(bytesOf(project), projectBytes);
  EXPECT_TRUE(QFileInfo(dir + "/link.qor").isSymLink());
  EXPECT_FALSE(persistence->currentURL());

  // A project file may be replaced.
  EXPECT_EQ(payloadOf(call("save_project", {{"path", project}})),
            (QJsonObject{{"ok", true}, {"path", project}}));
}

// A music group of `takes` takes, set straight into the store.
MusicTakes::Group musicGroup(const QString& id, int takes, int index = 0) {
  MusicTakes::Group g;
  g.id = id;
  for (int i = 0; i < takes; ++i) g.items.append(MusicTakes::Take{.variant = i});
  g.takes = takes;
  g.index = index;
  return g;
}

struct TakeTools : McpFixture {
  void SetUp() override {
    McpFixture::SetUp();
    stores.music().setStore(&store);
  }
  // The video store over this fixture's document, its takes failing at
  // once with the requests recorded.
  QList<VideoGen::TransitionRequest> videoRequests;
  static QCoro::Task<Result<VideoGen::GeneratedVideo>> refuseTake(TakeTools* self,
                                                                  VideoGen::TransitionRequest r) {
    self->videoRequests.append(r);
    co_return QorError::hostedFailed(QStringLiteral("no service here"));
  }
  void videoOverStore() {
    stores.video().store = &store;
    stores.video().setGenerator(
        [this](VideoGen::TransitionRequest r) { return refuseTake(this, std::move(r)); });
  }
  // Forgets every group, for a table's next case.
  void clearTakes() {
    stores.music().groups.clear();
    stores.voice().groups.clear();
    stores.video().groups.clear();
  }
};

TEST_F(TakeTools, ListsEveryOpenGroupByKind) {
  EXPECT_EQ(payloadOf(call("list_takes")), (QJsonObject{{"takes", QJsonArray{}}}));
  MusicTakes::Group m = musicGroup("m1", 2);
  m.basePrompt = "warm bed";
  stores.music().groups.insert(m.id, m);
  VoiceTakes::Group v;
  v.id = "v1";
  v.kind = VoiceTakes::Kind::patch;
  v.script = "hello";
  v.voiceName = "Ana";
  v.takes = 1;
  v.error = "quota";
  stores.voice().put(v);
  VideoTakes::Group t;
  t.id = "t1";
  t.prompt = "whip";
  t.cutSeconds = 3.5;
  t.durationSec = 2;
  t.takes = {{0, QUrl::fromLocalFile("/v/gen-vid-a.mp4"), "whip", std::nullopt}};
  t.isKept = true;
  stores.video().put(t);
  const QJsonArray list = payloadOf(call("list_takes"))["takes"].toArray();
  const QJsonArray videoTakes{
      QJsonObject{{"index", 0}, {"variant", 0}, {"prompt", "whip"}, {"file", "/v/gen-vid-a.mp4"}}};
  EXPECT_EQ(list, (QJsonArray{
                      QJsonObject{{"groupId", "m1"},
                                  {"kind", "music"},
                                  {"prompt", "warm bed"},
                                  {"takes", 2},
                                  {"current", 0},
                                  {"isGenerating", false},
                                  {"isKept", false},
                                  {"error", QJsonValue::Null}},
                      QJsonObject{{"groupId", "v1"},
                                  {"kind", "voice_patch"},
                                  {"script", "hello"},
                                  {"voice", "Ana"},
                                  {"takes", 1},
                                  {"current", 0},
                                  {"isGenerating", false},
                                  {"isKept", false},
                                  {"error", "quota"}},
                      QJsonObject{{"groupId", "t1"},
                                  {"kind", "video_transition"},
                                  {"prompt", "whip"},
                                  {"atSeconds", 3.5},
                                  {"durationSec", 2},
                                  {"takes", 1},
                                  {"current", 0},
                                  {"isGenerating", false},
                                  {"isKept", true},
                                  {"error", QJsonValue::Null},
                                  {"takeList", videoTakes}},
                  }));
}

TEST_F(TakeTools, VerbsAnswerFromTheStoresWithTheirRefusals) {
  const auto seed = [this] {
    clearTakes();
    stores.music().groups.insert("m1", musicGroup("m1", 3, 1));
    MusicTakes::Group busy = musicGroup("busy", 1);
    busy.isGenerating = true;
    stores.music().groups.insert(busy.id, busy);
    VoiceTakes::Group v;
    v.id = "v1";
    v.takes = 2;
    stores.voice().put(v);
    VideoTakes::Group t;
    t.id = "t1";
    t.prompt = "whip";
    t.takes = {{0, QUrl::fromLocalFile("/v/a.mp4"), "whip", std::nullopt},
               {1, QUrl::fromLocalFile("/v/b.mp4"), "whip", std::nullopt}};
    t.clipID = QUuid::createUuid();  // a clip no longer in the document
    stores.video().put(t);
  };
  videoOverStore();
  const QString voiceMoves = QStringLiteral(
      "Voice refinements are named settings moves \u2014 pick one of: Warmer, Slower, Faster, "
      "More energy, Flatter read");
  const struct {
    const char* name;
    QJsonObject input;
    QString error;  // empty: {"ok": true, ...}
  } cases[] = {
      {"no action", {{"groupId", "m1"}}, "take_action needs groupId and action"},
      {"a numeric id",
       {{"groupId", 1}, {"action", "keep"}},
       "take_action needs groupId and action"},
      {"an unknown group",
       {{"groupId", "cap"}, {"action", "keep"}},
       "No audition group cap \u2014 call list_takes"},
      {"keep while generating",
       {{"groupId", "busy"}, {"action", "keep"}},
       "Group is still generating \u2014 wait, then act"},
      {"discard while generating", {{"groupId", "busy"}, {"action", "discard"}}, {}},
      {"select without index", {{"groupId", "m1"}, {"action", "select"}}, "select needs index"},
      {"select a fraction",
       {{"groupId", "m1"}, {"action", "select"}, {"index", 1.5}},
       "select needs index"},
      {"select past the takes",
       {{"groupId", "m1"}, {"action", "select"}, {"index", 3}},
       "Take index 3 is out of range \u2014 the group holds 3 take(s), counted from 0"},
      {"select below zero",
       {{"groupId", "t1"}, {"action", "select"}, {"index", -1}},
       "Take index -1 is out of range \u2014 the group holds 2 take(s), counted from 0"},
      {"select the current take", {{"groupId", "m1"}, {"action", "select"}, {"index", 1}}, {}},
      {"select another take", {{"groupId", "m1"}, {"action", "select"}, {"index", 2}}, {}},
      {"music refine without phrase",
       {{"groupId", "m1"}, {"action", "refine"}},
       "refine needs phrase"},
      {"music reimagine",
       {{"groupId", "m1"}, {"action", "reimagine"}, {"phrase", "x"}},
       "Music groups support keep, discard, select, another, refine, reopen"},
      {"voice refine by label in any case",
       {{"groupId", "v1"}, {"action", "refine"}, {"phrase", "warmer"}},
       {}},
      {"voice another", {{"groupId", "v1"}, {"action", "another"}}, {}},
      {"voice switch", {{"groupId", "v1"}, {"action", "switch_voice"}, {"voiceId", "x"}}, {}},
      // A narration line has no original to play against.
      {"voice toggle", {{"groupId", "v1"}, {"action", "toggle_ab"}}, VoiceTakes::kNarrationAB},
      {"video another", {{"groupId", "t1"}, {"action", "another"}}, {}},
      {"video refine", {{"groupId", "t1"}, {"action", "refine"}, {"phrase", "slower"}}, {}},
      {"video reimagine", {{"groupId", "t1"}, {"action", "reimagine"}, {"phrase", "at night"}}, {}},
      {"voice refine with a longer phrase",
       {{"groupId", "v1"}, {"action", "refine"}, {"phrase", "warmer please"}},
       voiceMoves},
      {"switch voice without an id",
       {{"groupId", "v1"}, {"action", "switch_voice"}},
       "switch_voice needs voiceId"},
      {"voice reimagine",
       {{"groupId", "v1"}, {"action", "reimagine"}, {"phrase", "x"}},
       "Voice groups support keep, discard, select, another, refine, switch_voice, toggle_ab, "
       "reopen"},
      {"video toggle",
       {{"groupId", "t1"}, {"action", "toggle_ab"}},
       "Video groups support keep, discard, select, another, refine, reimagine, reopen"},
      {"video reimagine without phrase",
       {{"groupId", "t1"}, {"action", "reimagine"}},
       "reimagine needs phrase"},
      {"video keep", {{"groupId", "t1"}, {"action", "keep"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seed();
    const QJsonObject answer = payloadOf(call("take_action", c.input));
    if (c.error.isEmpty())
      EXPECT_TRUE(answer["ok"].toBool()) << answer["error"].toString().toStdString();
    else
      EXPECT_EQ(answer, (QJsonObject{{"error", c.error}}));
    // A voice read started here (no speech route: it fails) ends before
    // the next case, so it cannot reach another test's sound studio.
    ASSERT_TRUE(TestSupport::waitUntil(
        [this] { return !stores.voice().groups.value("v1").isGenerating; }, 60000));
  }
  seed();
  call("take_action", {{"groupId", "m1"}, {"action", "select"}, {"index", 2}});
  EXPECT_EQ(stores.music().groups["m1"].index, 2);
  EXPECT_EQ(payloadOf(call("take_action", {{"groupId", "t1"}, {"action", "keep"}}))["kind"],
            "video");
  EXPECT_TRUE(stores.video().groups["t1"].isKept);
  call("take_action", {{"groupId", "busy"}, {"action", "discard"}});
  EXPECT_FALSE(stores.music().groups.contains("busy"));

  // The video verbs reached the store: each take was asked for with the
  // group's prompt as the verb left it, and the store's failure shows.
  QStringList prompts;
  for (const VideoGen::TransitionRequest& r : videoRequests) prompts << r.prompt;
  EXPECT_EQ(prompts, (QStringList{"whip", "whip, slower", "at night"}));
  for (const VideoGen::TransitionRequest& r : videoRequests) EXPECT_EQ(r.variant, 2);
  seed();
  call("take_action", {{"groupId", "t1"}, {"action", "refine"}, {"phrase", "slower"}});
  EXPECT_EQ(stores.video().groups["t1"].prompt, "whip, slower");
  EXPECT_EQ(stores.video().groups["t1"].error, std::optional<QString>("no service here"));
  call("take_action", {{"groupId", "t1"}, {"action", "select"}, {"index", 1}});
  EXPECT_EQ(stores.video().groups["t1"].index, 1);
  call("take_action", {{"groupId", "t1"}, {"action", "discard"}});
  EXPECT_FALSE(stores.video().groups.contains("t1"));
}

// An outside agent drives a music group through the real store: the take it
// asks for is generated by the sound studio and becomes current, and keep
// makes the bed permanent and imports the take.
TEST_F(TakeTools, AnotherAndKeepActOnAMusicGroupThroughTheStore) {
  AudioGenFixtures::Studio studio;
  studio.studio.answerAudio(12.0);
  const QString firstPath = root.path() + "/bed.mp3";
  QFile file(firstPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(GenerationStandIn::mp3(5.0));
  file.close();
  ProjectState doc;
  AudioClip bed;
  bed.sourceURL = QUrl::fromLocalFile(firstPath);
  bed.sourceDuration = 5;
  bed.isProvisional = true;
  doc.audio = {bed};
  store.load(doc);

  MusicTakes& music = stores.music();
  AudioGen::GeneratedAudio first;
  first.path = firstPath;
  first.name = "music: bed";
  music.adopt({.groupID = "m1",
               .prompt = "warm bed",
               .lengthSec = 32,
               .first = first,
               .clipID = bed.id,
               .duration = 5});
  const auto entry = [&] { return payloadOf(call("list_takes"))["takes"].toArray().at(0); };
  EXPECT_EQ(entry(), (QJsonObject{{"groupId", "m1"},
                                  {"kind", "music"},
                                  {"prompt", "warm bed"},
                                  {"takes", 1},
                                  {"current", 0},
                                  {"isGenerating", false},
                                  {"isKept", false},
                                  {"error", QJsonValue::Null}}));

  EXPECT_EQ(
      payloadOf(call("take_action", {{"groupId", "m1"}, {"action", "another"}})),
      (QJsonObject{{"ok", true}, {"groupId", "m1"}, {"kind", "music"}, {"action", "another"}}));
  EXPECT_TRUE(entry()["isGenerating"].toBool());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !music.groups["m1"].isGenerating; }, 60000));
  EXPECT_EQ(entry()["takes"], 2);
  EXPECT_EQ(entry()["current"], 1);
  EXPECT_EQ(entry()["error"], QJsonValue::Null);
  ASSERT_EQ(studio.studio.requests().size(), 1);
  const QString second = music.groups["m1"].items[1].path;
  EXPECT_EQ(store.state().audio[0].sourceURL, QUrl::fromLocalFile(second));

  const qsizetype undo = store.undoStack().size();
  EXPECT_TRUE(
      payloadOf(call("take_action", {{"groupId", "m1"}, {"action", "keep"}}))["ok"].toBool());
  EXPECT_TRUE(entry()["isKept"].toBool());
  EXPECT_FALSE(store.state().audio[0].isProvisional);
  EXPECT_EQ(store.undoStack().size(), undo + 1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return store.state().library.size() == 1; }, 60000));
  EXPECT_EQ(store.state().library[0].url, QUrl::fromLocalFile(second));
}

// An outside agent drives a narration group through the real store: another
// read and a settings move are fresh takes from the sound studio, current on
// the clip, and keep makes the line permanent in one undo step.
TEST_F(TakeTools, AnotherRefineAndKeepActOnAVoiceGroupThroughTheStore) {
  AudioGenFixtures::Studio studio;
  studio.studio.answerAudio(3.0);
  const QString firstPath = root.path() + "/line.mp3";
  QFile file(firstPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(GenerationStandIn::mp3(2.0));
  file.close();
  ProjectState doc;
  AudioClip line;
  line.sourceURL = QUrl::fromLocalFile(firstPath);
  line.sourceDuration = 2;
  line.timelineStart = 4;
  line.isProvisional = true;
  doc.audio = {line};
  store.load(doc);

  VoiceTakes& voice = stores.voice();
  voice.setStore(&store);
  VoiceTakes::Opening opening;
  opening.groupID = "v1";
  opening.script = "The lab was empty.";
  opening.voiceId = "standin-narrator";
  opening.voiceName = "Nora";
  opening.first.path = firstPath;
  opening.clipID = line.id;
  opening.duration = 2;
  voice.adopt(opening);
  const auto settled = [&] {
    return TestSupport::waitUntil([&] { return !voice.groups["v1"].isGenerating; }, 60000);
  };

  EXPECT_EQ(
      payloadOf(call("take_action", {{"groupId", "v1"}, {"action", "another"}})),
      (QJsonObject{{"ok", true}, {"groupId", "v1"}, {"kind", "voice"}, {"action", "another"}}));
  ASSERT_TRUE(settled());
  EXPECT_EQ(voice.groups["v1"].items.size(), 2);
  EXPECT_EQ(voice.groups["v1"].index, 1);
  EXPECT_EQ(store.state().audio[0].sourceURL,
            QUrl::fromLocalFile(voice.groups["v1"].items[1].path));

  EXPECT_TRUE(payloadOf(call("take_action",
                             {{"groupId", "v1"}, {"action", "refine"}, {"phrase", "Slower"}}))["ok"]
                  .toBool());
  ASSERT_TRUE(settled());
  ASSERT_EQ(studio.studio.requests().size(), 2);
  EXPECT_EQ(studio.studio.requests()[1].json().value("speed").toDouble(), 0.92);
  EXPECT_EQ(voice.groups["v1"].items.size(), 3);
  EXPECT_EQ(voice.groups["v1"].error, std::nullopt);

  const qsizetype undo = store.undoStack().size();
  EXPECT_TRUE(
      payloadOf(call("take_action", {{"groupId", "v1"}, {"action", "keep"}}))["ok"].toBool());
  EXPECT_TRUE(voice.groups["v1"].isKept);
  EXPECT_FALSE(store.state().audio[0].isProvisional);
  EXPECT_EQ(store.undoStack().size(), undo + 1);
  voice.setStore(nullptr);
}

using AgentTools = McpFixture;

// An outside agent's clone asks the owner on the card every time, naming
// the clip, also with a stored yes; the answer reaches the call, and nothing
// tells the agent how to grant consent itself.
TEST_F(AgentTools, VoiceCloningAsksTheOwnerEveryTimeNamingTheClip) {
  QStringList ran;
  bridge.toolRunner = [&ran](QString name, QJsonObject) -> QCoro::Task<ToolResult> {
    ran << name;
    co_return ToolResult::fromJson(QJsonObject{{"ok", true}});
  };
  VideoClip interview = EditFixtures::video(0, 4);
  interview.name = "interview";
  ProjectState doc;
  doc.clips = {interview};
  store.load(doc);
  const QJsonObject input{{"clipId", interview.id.toString(QUuid::WithoutBraces).toUpper()}};

  VoiceConsent& gate = VoiceConsent::shared();
  bool answer = false;
  QStringList asked;  // the clip each card named
  QObject context;
  QObject::connect(&gate, &VoiceConsent::isPresentingChanged, &context, [&] {
    if (!gate.isPresenting()) return;
    asked << gate.clipName();
    QTimer::singleShot(0, &context, [&] { gate.resolve(answer); });
  });

  struct Case {
    const char* name;
    std::optional<bool> stored;
    bool answer;
    bool runs;
  };
  const Case cases[] = {
      {"stored yes, the owner says no", true, false, false},
      {"stored yes, the owner says yes", true, true, true},
      {"nothing stored, the owner says no", std::nullopt, false, false},
      {"nothing stored, the owner says yes", std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored)
      UserDefaults::standard().setBool("qor.voiceCloneConsent", *c.stored);
    else
      UserDefaults::standard().remove("qor.voiceCloneConsent");
    answer = c.answer;
    asked.clear();
    ran.clear();
    QStringList progress;
    const QJsonObject reply =
        call("clone_voice_from_clip", input, [&](const QString& m) { progress << m; });
    EXPECT_EQ(asked, QStringList{"interview"});
    EXPECT_EQ(progress.value(0), "waiting for the owner to allow voice cloning in qor");
    EXPECT_EQ(ran.size(), c.runs ? 1 : 0);
    EXPECT_EQ(isErrorReply(reply) || payloadOf(reply).contains("error"), !c.runs);
    if (!c.runs) {
      const QString error = payloadOf(reply)["error"].toString();
      EXPECT_TRUE(error.startsWith("Voice cloning needs the owner's consent."))
          << error.toStdString();
      EXPECT_FALSE(error.contains("voiceCloneConsent")) << "no recipe that lets an agent grant it";
      EXPECT_FALSE(error.contains("defaults"));
    }
    // A no is never stored; a yes is.
    EXPECT_EQ(UserDefaults::standard().boolValue("qor.voiceCloneConsent"),
              c.answer || c.stored.value_or(false));
    EXPECT_FALSE(gate.isPresenting());
  }

  // A clip that is not in the project asks nothing: the tool answers it.
  asked.clear();
  ran.clear();
  call("clone_voice_from_clip", {{"clipId", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(ran, QStringList{"clone_voice_from_clip"});
  UserDefaults::standard().remove("qor.voiceCloneConsent");
}

TEST_F(AgentTools, RunQorAgentHandsOverTheBriefAndReportsTheRun) {
  bool release = false;
  // The run's own set-up writes the user's turn, as the real loop does.
  session->setRunLoop([&release](AgentSession& s, AgentSession::RunContext run) -> QCoro::Task<> {
    s.appendEntry(AgentChatEntry::user(run.request.prompt));
    s.setCurrentAction(QStringLiteral("Reading the footage"));
    s.setCurrentAction(QStringLiteral("Reading the footage"));
    s.setCurrentAction(QStringLiteral("Cutting"));
    while (!release) co_await QCoro::sleepFor(2ms);
    AgentChatEntry reply = AgentChatEntry::assistant(QStringLiteral("Tightened the intro."));
    reply.toolChips = {"Split clip", "Deleted 2 clips"};
    s.appendEntry(reply);
  });
  EXPECT_EQ(payloadOf(call("run_qor_agent", {{"prompt", ""}})),
            (QJsonObject{{"error", "run_qor_agent needs a prompt"}}));

  QStringList progress;
  std::optional<QJsonObject> reply;
  const QJsonObject brief{
      {"method", "call_tool"},
      {"params", QJsonObject{{"token", kToken},
                             {"name", "run_qor_agent"},
                             {"input", QJsonObject{{"prompt", "tighten the intro"}}}}}};
  const MCPBridge::Progress note = [&](const QString& m) { progress << m; };
  auto run = [&]() -> QCoro::Task<> {
    QCoro::Task<QJsonObject> handling = bridge.handle(brief, note);
    reply = co_await std::move(handling);
  };
  auto running = run();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isRunning(); }));
  // A second brief while the first runs is refused, not queued.
  EXPECT_EQ(payloadOf(call("run_qor_agent", {{"prompt", "more"}})),
            (QJsonObject{{"error", "The qor agent is already mid-run"}}));
  release = true;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return reply.has_value(); }));
  // The session's first label, then each change once.
  EXPECT_EQ(progress, (QStringList{"Reading the brief", "Reading the footage", "Cutting"}));
  const QJsonObject result = reply->value("result").toObject();
  EXPECT_FALSE(result["isError"].toBool());
  EXPECT_EQ(result["content"][0]["text"].toString(),
            "user: tighten the intro\n---\nqor: Tightened the intro.\n  actions: Split clip "
            "\u00b7 Deleted 2 clips");
  EXPECT_TRUE(edits.isEmpty());
}

}  // namespace
