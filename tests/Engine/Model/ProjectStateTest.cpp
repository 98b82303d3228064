#include "Engine/Model/ProjectState.h"
#include "Engine/Project/ProjectFile.h"

#include "ModelTestSupport.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace modeltest;

namespace {

ProjectState read(const char* json) {
  QString error;
  const auto state = ProjectState::decode(objectOf(json), &error);
  if (!state) ADD_FAILURE() << error.toStdString();
  return state.value_or(ProjectState{});
}

QString readError(const QJsonObject& object) {
  QString error;
  EXPECT_FALSE(ProjectState::decode(object, &error).has_value());
  return error;
}

QString readError(const char* json) { return readError(objectOf(json)); }

TEST(ProjectState, EmptyObjectReadsAsNewDocument) {
  const ProjectState a = read("{}");
  const ProjectState b = read("{}");
  ProjectState expected;
  expected.documentID = a.documentID;
  EXPECT_EQ(a, expected);
  EXPECT_EQ(a.name, "New project");
  EXPECT_EQ(a.ratio, CanvasRatio::wide);
  EXPECT_EQ(a.frameRate, 30);
  EXPECT_EQ(a.videoTrackCount, 2);
  EXPECT_EQ(a.audioTrackCount, 2);
  EXPECT_EQ(a.targetVideoTrack, 0);
  EXPECT_FALSE(a.documentID.isNull());
  EXPECT_NE(a.documentID, b.documentID);
  EXPECT_NE(ProjectState().documentID, ProjectState().documentID);
}

TEST(ProjectState, NullKeysTakeDefaults) {
  const ProjectState s = read(R"({"name": null, "ratio": null, "frameRate": null, "clips": null,
                                  "lockedVideoTracks": null, "brand": null, "plan": null,
                                  "documentID": null, "sources": null})");
  EXPECT_EQ(s.name, "New project");
  EXPECT_EQ(s.ratio, CanvasRatio::wide);
  EXPECT_FALSE(s.brand.has_value());
  EXPECT_FALSE(s.plan.has_value());
}

TEST(ProjectState, ReadFailuresNameTheKeyPath) {
  struct Case {
    const char* name;
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"numeric name", R"({"name": 7})", "name: expected a string"},
      {"unknown ratio", R"({"ratio": "21:9"})", "ratio: unknown canvas ratio \"21:9\""},
      {"bad document id", R"({"documentID": "x"})", "documentID: expected a UUID"},
      {"fractional track count", R"({"videoTrackCount": 2.5})",
       "videoTrackCount: expected an integer"},
      {"track set of text", R"({"mutedAudioTracks": [1, "2"]})",
       "mutedAudioTracks[1]: expected an integer"},
      {"clip without sourceStart",
       R"({"clips": [{"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 1},
                     {"name": "b", "sourceURL": "file:///b", "sourceDuration": 1}]})",
       "clips[1].sourceStart: missing required key"},
      {"asset without url", R"({"library": [{"name": "a"}]})",
       "library[0].url: missing required key"},
      {"marker without name",
       R"({"markers": [{"id": "6F1C2A4E-0B7D-4C1E-9A55-2F0E1D3C4B5A", "time": 1}]})",
       "markers[0].name: missing required key"},
      {"transition track fraction",
       R"({"transitions": [{"id": "6F1C2A4E-0B7D-4C1E-9A55-2F0E1D3C4B5A", "track": 0.5, "time": 1, "duration": 1}]})",
       "transitions[0].track: expected an integer"},
      {"voice without date",
       R"({"voiceProfiles": [{"id": "6F1C2A4E-0B7D-4C1E-9A55-2F0E1D3C4B5A", "name": "n", "voiceId": "v"}]})",
       "voiceProfiles[0].createdAt: missing required key"},
      {"overlay without colour",
       R"({"texts": [{"id": "6F1C2A4E-0B7D-4C1E-9A55-2F0E1D3C4B5A", "content": "c", "start": 0,
                      "duration": 1, "fontSize": 10, "x": 0, "y": 0}]})",
       "texts[0].colorHex: missing required key"},
      {"motion without spec", R"({"motions": [{"name": "m"}]})",
       "motions[0].spec: missing required key"},
      {"brand not an object", R"({"brand": "ours"})", "brand: expected an object"},
      {"audio label",
       R"({"audio": [{"name": "a", "sourceURL": "file:///a", "sourceDuration": 1, "label": 3}]})",
       "audio[0].label: expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readError(c.json), c.message);
  }
}

TEST(ProjectState, ReaderMakesNoRepairs) {
  const ProjectState s = read(R"({
      "ratio": "4:3",
      "clips": [{"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 1, "track": 5}],
      "lockedVideoTracks": [9, 3, 3], "frameRate": 24})");
  EXPECT_EQ(s.ratio, CanvasRatio::classic);
  EXPECT_EQ(s.videoTrackCount, 2);
  EXPECT_EQ(s.lockedVideoTracks, (QSet<qint64>{3, 9}));
  EXPECT_EQ(s.frameRate, 24);
}

TEST(ProjectState, PlanAndSourceFailuresAreSwallowed) {
  const ProjectState s = read(R"({
      "name": "Kept",
      "clips": [{"name": "a", "sourceURL": "file:///a", "sourceStart": 0, "sourceDuration": 1}],
      "plan": {"markdown": 12},
      "sources": [{"path": "/media/me/Disk"}, {"kind": "floppy", "path": "/x"}]})");
  EXPECT_EQ(s.name, "Kept");
  EXPECT_EQ(s.clips.size(), 1);
  EXPECT_FALSE(s.plan.has_value());
  ASSERT_EQ(s.sources.size(), 1);  // the unknown kind is left out alone
  EXPECT_EQ(s.sources[0].name, "Disk");

  EXPECT_FALSE(read(R"({"plan": [1, 2]})").plan.has_value());
  EXPECT_TRUE(read(R"({"sources": {"path": "/x"}})").sources.isEmpty());

  const ProjectState good = read(R"({"plan": {}, "sources": [{"path": "/media/me/Disk"}]})");
  ASSERT_TRUE(good.plan.has_value());
  EXPECT_EQ(good.plan->status, EditPlan::Status::draft);
  ASSERT_EQ(good.sources.size(), 1);
  EXPECT_EQ(good.sources[0].name, "Disk");
}

TEST(ProjectState, SourcesAreReadOneByOne) {
  struct Case {
    const char* name;
    const char* sources;
    QStringList names;
  };
  const Case cases[] = {
      {"unknown kind between good ones",
       R"([{"kind": "volume", "path": "/media/me/A"}, {"kind": "floppy", "path": "/x"},
           {"kind": "dropbox", "name": "Work", "path": "/home/me/Dropbox"}])",
       {"A", "Work"}},
      {"an element that is no object", R"([3, {"path": "/mnt/B/"}])", {"B"}},
      {"a field of the wrong type", R"([{"path": 4}, {"path": "/mnt/C"}])", {"C"}},
      {"not a list", R"({"path": "/x"})", {}},
      {"null", "null", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectState s = read(QStringLiteral(R"({"name": "Kept", "sources": %1})")
                                    .arg(QString::fromUtf8(c.sources))
                                    .toUtf8()
                                    .constData());
    EXPECT_EQ(s.name, "Kept");
    QStringList names;
    for (const MediaSource& source : s.sources) names << source.name;
    EXPECT_EQ(names, c.names);
  }
  // Written with the keys in order: id, kind, name, path.
  const MediaSource source{QUuid("{6f1c1d5e-0000-4000-8000-000000000001}"),
                           MediaSource::Kind::oneDrive, "OneDrive \u00B7 Personal",
                           "/home/me/OneDrive-Personal"};
  EXPECT_EQ(QJsonDocument(source.toJson()).toJson(QJsonDocument::Compact),
            QByteArray(R"({"id":"6F1C1D5E-0000-4000-8000-000000000001","kind":"oneDrive",)"
                       R"("name":"OneDrive · Personal","path":"/home/me/OneDrive-Personal"})"));
}

TEST(ProjectState, BrandKitPresenceIsKept) {
  const ProjectState withEmpty = read(R"({"brand": {}})");
  ASSERT_TRUE(withEmpty.brand.has_value());
  EXPECT_EQ(*withEmpty.brand, BrandKit{});
  EXPECT_EQ(withEmpty.toJson().value("brand"), QJsonValue(QJsonObject{}));
  EXPECT_FALSE(read("{}").toJson().contains("brand"));
}

ProjectState everyFieldSet() {
  ProjectState s;
  s.name = "Summer cut";
  s.ratio = CanvasRatio::vertical;
  s.frameRate = 29.97;

  MediaAsset asset;
  asset.name = "beach";
  asset.url = QUrl::fromLocalFile("/home/me/Videos/beach day.mov");
  asset.duration = 61.5;
  asset.hasAudio = false;
  asset.isImage = true;
  asset.bpm = 120;
  asset.firstDownbeatSec = 0.48;
  asset.width = 3840;
  asset.height = 2160;
  asset.fps = 59.94;
  asset.fileSizeBytes = 8'000'000'123;
  asset.createdAt = ReferenceDate{789'123'456.125};
  MediaAsset plain;
  plain.name = "plain";
  plain.url = QUrl("file:///p.mp4");
  s.library = {asset, plain};

  VideoClip clip;
  clip.name = "beach";
  clip.sourceURL = asset.url;
  clip.sourceStart = 0.1;
  clip.sourceDuration = 1.0 / 3.0;
  clip.track = 1;
  clip.gain = QList<GainPoint>{{0, 1, "hold"}};
  clip.blendMode = BlendMode::screen;
  clip.grade.exposure = 0.5;
  clip.effects = {makeGradeEffect(clip.grade)};
  clip.linkID = QUuid::createUuid();
  clip.label = ClipLabel::teal;
  clip.transform = ClipTransform{};
  clip.transform->keyframes = QList<ClipTransform::Keyframe>{{0, 1, 0, 0}, {1, 1.2, 0.1, 0}};
  clip.genSpec = GenVideoSpec{"waves", 4, "m1"};
  s.clips = {clip};

  AudioClip sound;
  sound.name = "beach";
  sound.sourceURL = asset.url;
  sound.sourceDuration = 1.0 / 3.0;
  sound.linkID = clip.linkID;
  sound.gain = QList<GainPoint>{};
  s.audio = {sound};

  MotionClip motion;
  motion.name = "Title";
  motion.prompt = "a title";
  motion.timelineStart = 2;
  motion.track = 2;
  motion.label = ClipLabel::sand;
  MotionLayer layer;
  layer.text = QStringLiteral("Hi");
  motion.spec.layers = {layer};
  s.motions = {motion};

  s.videoTrackCount = 3;
  s.audioTrackCount = 4;
  s.markers = {Marker{QUuid::createUuid(), 1.25, "drop"}};
  s.inPoint = 0.5;
  s.outPoint = 20;
  s.transitions = {Transition{QUuid::createUuid(), 0, 10, 0.5}};
  s.lockedVideoTracks = {2, 0};
  s.lockedAudioTracks = {1};
  s.disabledVideoTracks = {5};
  s.mutedAudioTracks = {0, 3};
  s.soloAudioTracks = {2};
  s.targetVideoTrack = 1;
  s.voiceProfiles = {VoiceProfile{QUuid::createUuid(), "Me", "v-1", ReferenceDate{700000000.5}}};
  s.brand = BrandKit{"logo-id", "#112233", "#445566", "Inter", "lo-fi"};
  s.styleProfileID = "look-7";
  EditPlan plan;
  plan.markdown = "# Plan";
  plan.status = EditPlan::Status::approved;
  plan.validatedAt = ReferenceDate{800000000.25};
  plan.approvedAt = ReferenceDate{800000100.75};
  plan.violations = {"v"};
  plan.warnings = {"w1", "w2"};
  s.plan = plan;
  s.sources = {
      MediaSource{QUuid::createUuid(), MediaSource::Kind::volume, "Disk", "/media/me/Disk"}};
  return s;
}

TEST(ProjectState, FullDocumentRoundTripsToTheSameBytes) {
  const ProjectState original = everyFieldSet();
  QString error;
  const auto written = original.encode(&error);
  ASSERT_TRUE(written.has_value()) << error.toStdString();
  const QByteArray bytes = bytesOf(*written);

  const auto readBack = ProjectState::decode(QJsonDocument::fromJson(bytes).object(), &error);
  ASSERT_TRUE(readBack.has_value()) << error.toStdString();
  EXPECT_EQ(*readBack, original);
  EXPECT_EQ(bytesOf(*readBack->encode()), bytes);

  for (const char* key : {"inPoint", "outPoint", "brand", "styleProfileID", "plan"})
    EXPECT_TRUE(written->contains(key)) << key;
  EXPECT_EQ(written->value("lockedVideoTracks"), QJsonValue(QJsonArray{0, 2}));
}

TEST(ProjectState, NewDocumentLeavesOptionalKeysOut) {
  const QJsonObject written = ProjectState().toJson();
  for (const char* key : {"inPoint", "outPoint", "brand", "styleProfileID", "plan"})
    EXPECT_FALSE(written.contains(key)) << key;
  for (const char* key :
       {"texts", "sources", "transitions", "soloAudioTracks", "voiceProfiles", "documentID"})
    EXPECT_TRUE(written.contains(key)) << key;
}

TEST(ProjectState, EqualityComparesEveryField) {
  const ProjectState base = everyFieldSet();
  struct Case {
    const char* name;
    std::function<void(ProjectState&)> change;
  };
  const Case cases[] = {
      {"documentID", [](ProjectState& s) { s.documentID = QUuid::createUuid(); }},
      {"set member", [](ProjectState& s) { s.soloAudioTracks.insert(9); }},
      {"absent brand", [](ProjectState& s) { s.brand.reset(); }},
      {"empty brand", [](ProjectState& s) { s.brand = BrandKit{}; }},
      {"warning order",
       [](ProjectState& s) {
         s.plan->warnings = {"w2", "w1"};
       }},
      {"clip volume", [](ProjectState& s) { s.clips[0].volume = 0.99; }},
      {"empty vs absent envelope", [](ProjectState& s) { s.audio[0].gain.reset(); }},
      {"motion layer", [](ProjectState& s) { s.motions[0].spec.layers[0].text = "Ho"; }},
      {"source path", [](ProjectState& s) { s.sources[0].path = "/mnt/x"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState changed = base;
    c.change(changed);
    EXPECT_NE(changed, base);
  }
  ProjectState reordered = base;
  reordered.lockedVideoTracks = {0, 2};
  EXPECT_EQ(reordered, base);
}

TEST(ProjectState, NonFiniteNumbersRefuseTheWrite) {
  struct Case {
    const char* name;
    std::function<void(ProjectState&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"frame rate", [](ProjectState& s) { s.frameRate = std::nan(""); },
       "frameRate: not a finite number"},
      {"clip grade",
       [](ProjectState& s) {
         s.clips[0].grade.wheels.shadows[1] = std::numeric_limits<double>::infinity();
       },
       "clips[0].grade.wheels.shadows[1]: not a finite number"},
      {"out point", [](ProjectState& s) { s.outPoint = -std::numeric_limits<double>::infinity(); },
       "outPoint: not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = everyFieldSet();
    c.change(s);
    QString error;
    EXPECT_FALSE(s.encode(&error).has_value());
    EXPECT_EQ(error, c.message);
  }
}

TEST(ProjectState, CopiesShareUnchangedLists) {
  ProjectState a = everyFieldSet();
  for (int i = 0; i < 50; ++i) a.clips.append(a.clips.front());
  const ProjectState b = a;
  EXPECT_EQ(a.clips.constData(), b.clips.constData());
  EXPECT_EQ(a.motions.constData(), b.motions.constData());

  ProjectState c = a;
  c.clips[3].name = "changed";
  EXPECT_NE(c.clips.constData(), a.clips.constData());
  EXPECT_EQ(c.audio.constData(), a.audio.constData());
  EXPECT_EQ(a.clips[3].name, "beach");
}

// The text the project file has always held: Qt's writer over the document
// object, slashes escaped, indented unless that exceeds the limit.
QByteArray documentWriterText(const QJsonObject& documentJson) {
  const QJsonDocument doc(QJsonObject{{"state", documentJson}, {"version", 1}});
  QByteArray text = doc.toJson(QJsonDocument::Indented).replace('/', "\\/");
  if (text.size() > ProjectFile::kPrettyLimit)
    text = doc.toJson(QJsonDocument::Compact).replace('/', "\\/");
  return text;
}

// everyFieldSet() with every nested record a clip or motion clip can carry.
ProjectState everyNestedRecordSet() {
  ProjectState s = everyFieldSet();
  VideoClip& c = s.clips[0];
  c.grade.lutName = QStringLiteral("Film/Warm");
  c.grade.lutMix = 62.5;
  c.grade.input = CameraLog::slog3;
  c.grade.wheels.highlights = {0.1, -0.2, 1e-7};
  for (const ClipEffect::Kind kind :
       {ClipEffect::Kind::curves, ClipEffect::Kind::hueShift, ClipEffect::Kind::grain,
        ClipEffect::Kind::glow, ClipEffect::Kind::chromaAb, ClipEffect::Kind::vignette,
        ClipEffect::Kind::blur, ClipEffect::Kind::grade})
    c.effects.append(ClipEffect::make(kind));
  c.effects.last().enabled = false;
  c.effects.last().amount = 33.3;
  c.effects.last().mask = EffectMask{};
  MotionClip& m = s.motions[0];
  m.behindSubject = SubjectMaskMode::tracked(QStringLiteral("the dog"));
  m.spec.camera = MotionCamera{};
  m.spec.surface = MotionSurface{};
  m.spec.controls = {MotionControl{}};
  m.spec.background = QStringLiteral("#102030");
  m.spec.persistent = true;
  MotionLayer group;
  group.kind = MotionLayer::Kind::group;
  group.children = QList<MotionLayer>{m.spec.layers.at(0)};
  m.spec.layers.append(group);
  return s;
}

TEST(ProjectState, FileTextStreamedFromTheRecordsIsTheDocumentWritersText) {
  struct Case {
    const char* name;
    std::function<ProjectState()> make;
  };
  const std::vector<Case> cases{
      {"new document", [] { return ProjectState(); }},
      {"every field set", [] { return everyFieldSet(); }},
      {"awkward text",
       [] {
         ProjectState s = everyFieldSet();
         s.name = QString::fromUtf16(u"\"q\" \\ / \t\x01 caf\u00e9 \U0001F3AC ") + QChar(0xd800);
         s.clips[0].name = QStringLiteral("a/b\nc");
         s.markers[0].name = QString(QChar(0xdc00));
         return s;
       }},
      {"every nested record a clip or motion clip can carry", everyNestedRecordSet},
      {"large enough to be compact and written in several runs",
       [] {
         ProjectState s = everyFieldSet();
         for (int i = 0; i < 3500; ++i) {
           VideoClip c = s.clips.at(0);
           c.id = QUuid::createUuid();
           c.timelineStart = i * 0.7;
           c.name = QStringLiteral("shot/%1").arg(i);
           s.clips.append(c);
           s.markers.append(Marker{QUuid::createUuid(), i / 3.0, QStringLiteral("m%1").arg(i)});
         }
         return s;
       }},
      {"runs whose later records are far longer than the first ones they are sized by",
       [] {
         ProjectState s = everyFieldSet();
         for (int i = 0; i < 2600; ++i) {
           VideoClip c = s.clips.at(0);
           c.id = QUuid::createUuid();
           c.timelineStart = i;
           c.effects.clear();
           c.name = i % 1300 < 40 ? QStringLiteral("s") : QString(4000, QChar(u'a' + i % 26));
           s.clips.append(c);
         }
         return s;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectState doc = c.make();
    const QByteArray expected = documentWriterText(doc.toJson());
    EXPECT_EQ(ProjectFile::encode(doc), expected);
    EXPECT_EQ(ProjectFile::encode(doc.toJson()), expected);
  }
  EXPECT_FALSE(ProjectFile::encode(cases.back().make()).contains('\n'));
  EXPECT_TRUE(ProjectFile::encode(everyFieldSet()).contains('\n'));
}

// Every key path inside `value`, list indexes written "[]":
// "clips[].effects[].grade.wheels".
void collectKeyPaths(const QJsonValue& value, const QString& path, QSet<QString>& out) {
  if (value.isObject()) {
    const QJsonObject o = value.toObject();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
      const QString key = path.isEmpty() ? it.key() : path + u'.' + it.key();
      out.insert(key);
      collectKeyPaths(it.value(), key, out);
    }
  } else if (value.isArray()) {
    for (const QJsonValue& element : value.toArray())
      collectKeyPaths(element, path + QStringLiteral("[]"), out);
  }
}

QSet<QString> keyPaths(const QJsonObject& root) {
  QSet<QString> out;
  collectKeyPaths(root, {}, out);
  return out;
}

// Records that both writers write through the record's own single writer
// (its toJson(), or MotionLayer's field tables): their keys are checked, what
// lies inside them is not.
bool insideSharedWriter(const QString& path) {
  static const QStringList prefixes{
      "clips[].transform.",          "clips[].genSpec.",
      "clips[].effects[].mask.",     "clips[].effects[].curves.",
      "clips[].effects[].hueShifts", "clips[].effects[].grain.",
      "clips[].effects[].glow.",     "clips[].effects[].vignette.",
      "clips[].effects[].chromaAb.", "motions[].spec.layers[].",
      "motions[].spec.controls[].",  "motions[].spec.surface.",
      "motions[].spec.camera.",      "motions[].behindSubject.",
  };
  for (const QString& prefix : prefixes)
    if (path.startsWith(prefix) && path != prefix) return true;
  return false;
}

// Each record has two writers: its toJson() and the streaming file encoder.
// For a document with every field set somewhere (each optional field of a
// record in at least one of its instances), every key the reader asks for
// must come out of both, so a field one writer drops fails here (and a new
// field the fixture leaves unset fails here too, until the fixture sets it).
TEST(ProjectState, BothWritersWriteEveryKeyTheReaderReads) {
  ProjectState doc = everyNestedRecordSet();
  // One effect carrying every optional member an effect record has.
  ClipEffect& full = doc.clips[0].effects.last();
  full.blurRadius = 4;
  full.curves = CurveSet{};
  full.hueShifts = QList<HueShift>{HueShift{}};
  full.grain = GrainSettings{};
  full.glow = GlowSettings{};
  full.vignette = VignetteSettings{};
  full.chromaAb = ChromaAbSettings{};
  if (!full.grade) full.grade = GradeSettings{};
  full.grade->lutName = QStringLiteral("Film/Cool");
  full.grade->input = CameraLog::slog3;
  const QJsonObject fromRecords = doc.toJson();
  const QJsonObject fromEncoder =
      QJsonDocument::fromJson(ProjectFile::encode(doc)).object().value("state").toObject();
  ASSERT_FALSE(fromEncoder.isEmpty());
  QSet<QString> asked;
  for (const QJsonObject& written : {fromRecords, fromEncoder}) {
    const JsonKeyProbe probe;
    EXPECT_TRUE(ProjectState::decode(written).has_value());
    asked |= probe.keys();
  }
  QSet<QString> general;
  for (QString path : asked)
    general.insert(
        path.replace(QRegularExpression(QStringLiteral("\\[\\d+\\]")), QStringLiteral("[]")));
  QStringList sorted(general.cbegin(), general.cend());
  sorted.sort();
  ASSERT_GT(sorted.size(), 100);  // the probe saw the nested records
  const QSet<QString> fromRecordsKeys = keyPaths(fromRecords);
  const QSet<QString> fromEncoderKeys = keyPaths(fromEncoder);
  for (const QString& path : sorted) {
    if (insideSharedWriter(path)) continue;
    EXPECT_TRUE(fromRecordsKeys.contains(path)) << "toJson() does not write " << path.toStdString();
    EXPECT_TRUE(fromEncoderKeys.contains(path))
        << "the encoder does not write " << path.toStdString();
  }
}

TEST(ProjectState, FileTextOfANonFiniteDocumentNamesTheValue) {
  ProjectState doc = everyFieldSet();
  doc.clips.append(doc.clips.at(0));
  doc.clips[1].speed = std::numeric_limits<double>::infinity();
  try {
    ProjectFile::encode(doc);
    FAIL() << "encoded an infinite speed";
  } catch (const ProjectFile::Error& e) {
    EXPECT_EQ(e.description, QStringLiteral("The project can't be saved: state.clips[1].speed is "
                                            "not a finite number."));
  }
}

TEST(ProjectState, ALongListNamesItsFirstFailingRecord) {
  ProjectState doc;
  for (int i = 0; i < 4500; ++i) doc.clips.append(everyFieldSet().clips.at(0));
  const QJsonObject good = doc.toJson();
  struct Case {
    const char* name;
    QList<int> broken;  // clips whose "sourceStart" is removed
    QString message;
  };
  const std::vector<Case> cases{
      {"one late record", {4321}, "clips[4321].sourceStart: missing required key"},
      {"two, the later one first in the file's runs",
       {3900, 1200},
       "clips[1200].sourceStart: missing required key"},
      {"the first record", {0, 4499}, "clips[0].sourceStart: missing required key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject object = good;
    QJsonArray clips = object.value("clips").toArray();
    for (const int i : c.broken) {
      QJsonObject clip = clips.at(i).toObject();
      clip.remove("sourceStart");
      clips.replace(i, clip);
    }
    object.insert("clips", clips);
    QString error;
    EXPECT_FALSE(ProjectState::decode(object, &error).has_value());
    EXPECT_EQ(error, c.message);
  }
  const auto readBack = ProjectState::decode(good);
  ASSERT_TRUE(readBack.has_value());
  EXPECT_EQ(readBack->clips, doc.clips);
}

}  // namespace
