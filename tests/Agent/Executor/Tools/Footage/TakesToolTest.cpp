// "find_repeated_takes": the targets it accepts, the takes it keeps for a
// trimmed clip and their times in the clip's basis, and the refusal of a
// file that was never transcribed. Detection itself runs for real over
// transcripts cached the way the transcriber leaves them.

#include "Agent/Executor/Tools/Footage/TakesTool.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Engine/Speech/Transcript.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/AtomicFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <limits>

namespace {

using namespace tooltest;

const QString kNoTarget = "Provide clipId (timeline clip) or mediaId (library asset)";
const QString kNoTranscript =
    "No transcript yet for that source \u2014 call get_transcript first (it transcribes).";
const QJsonObject kNothingRepeated{
    {"groups", QJsonArray{}}, {"note", "No repeated takes found \u2014 nothing to pick between."}};

// The words of `sentence` spread evenly over start..end, with no pause
// long enough to count inside the take.
QList<TranscriptWord> spoken(const QString& sentence, double start, double end) {
  const QStringList texts = sentence.split(' ');
  const double slot = (end - start) / double(texts.size());
  QList<TranscriptWord> words;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    const bool last = i + 1 == texts.size();
    words.append({texts[i], start + double(i) * slot,
                  last ? end : start + double(i + 1) * slot - 0.05, std::nullopt});
  }
  return words;
}

const QString kRiver = "We drove down to the river that morning.";
const QString kWater = "The water was colder than anyone expected.";
const QString kBoat = "My grandfather built this boat himself.";

// The river line at 10, 35 and 50 s, the water line at 40-44 and 55-57 s,
// the boat line at 5 and 45 s, in time order.
Transcript interview() {
  struct Line {
    const QString* text;
    double start;
    double end;
  };
  const Line lines[] = {{&kBoat, 5, 7},   {&kRiver, 10, 12}, {&kRiver, 35, 37}, {&kWater, 40, 44},
                        {&kBoat, 45, 47}, {&kRiver, 50, 52}, {&kWater, 55, 57}};
  Transcript t;
  for (const Line& l : lines) t.words << spoken(*l.text, l.start, l.end);
  return t;
}

QJsonObject take(const QString& text, double start, double end, double score, bool recommended) {
  return {{"text", text}, {"start", start},      {"end", end},     {"fillers", 0},
          {"pauses", 0},  {"endsCleanly", true}, {"score", score}, {"recommended", recommended}};
}

QJsonArray startsOf(const QJsonObject& answer) {
  QJsonArray groups;
  for (const QJsonValue& g : answer["groups"].toArray()) {
    QJsonArray starts;
    for (const QJsonValue& t : g["takes"].toArray()) starts.append(t["start"]);
    groups.append(starts);
  }
  return groups;
}

struct FindTakes : EditToolTest {
  QTemporaryDir dir;
  VideoClip trimmed;
  AudioClip voice;
  MediaAsset film;
  MediaAsset silent;  // never transcribed
  MediaAsset plain;   // transcribed, nothing said twice

  QUrl file(const QString& name) {
    const QString path = dir.filePath(name);
    if (!QFile::exists(path)) EXPECT_TRUE(AtomicFile::write(path, name.toUtf8()).ok());
    return QUrl::fromLocalFile(path);
  }
  void cache(const QUrl& url, const Transcript& t) {
    ASSERT_TRUE(AtomicFile::write(Transcription::cacheFile(url), t.encoded()).ok());
  }

  void SetUp() override {
    EditToolTest::SetUp();
    const QUrl interviewFile = file("interview.mov");
    cache(interviewFile, interview());
    // At timeline 12 s, double speed, source 30-60 s.
    trimmed = clip(12, 30, 0, "interview.mov", 30);
    trimmed.sourceURL = interviewFile;
    trimmed.speed = 2;
    // At timeline 3 s, source 30-60 s.
    voice = sound(3, 30, 0, "interview.mov", 30);
    voice.sourceURL = interviewFile;
    film = asset("interview.mov", 60);
    film.url = interviewFile;
    silent = asset("silent.mov", 60);
    silent.url = file("silent.mov");
    plain = asset("plain.mov", 60);
    plain.url = file("plain.mov");
    Transcript once;
    once.words = spoken(kRiver, 1, 3) + spoken(kWater, 4, 6);
    cache(plain.url, once);

    ProjectState s;
    s.clips = {trimmed};
    s.audio = {voice};
    s.library = {film, silent, plain};
    load(s);
  }
};

TEST_F(FindTakes, ATrimmedFastClipKeepsItsTakesInTimelineSeconds) {
  const QJsonObject out = run("find_repeated_takes", {{"clipId", idOf(trimmed.id)}});
  EXPECT_EQ(out["timeBasis"].toString(), "timeline seconds, adjusted for trim and speed");
  EXPECT_EQ(out["scoring"].toString(),
            "10 - 2*fillers - 1*pauses(+/-)completeness - durationDrift; highest = "
            "recommended. You may overrule with reason.");
  EXPECT_EQ(out["note"].toString(),
            "Keep one take per group (usually the recommended one), ripple_delete the rest so "
            "the timeline closes up. Say which take won and why, briefly.");
  // The boat line has one take inside source 30-60 s: its group is gone.
  // The river line keeps its takes at 35 and 50 s, not the one at 10 s,
  // each with the score and flag detection gave it among all three.
  const QJsonArray groups = out["groups"].toArray();
  ASSERT_EQ(groups.size(), 2) << QJsonDocument(out).toJson().toStdString();
  EXPECT_EQ(groups[0]["takes"].toArray(),
            (QJsonArray{take(kRiver, 14.5, 15.5, 11.55, false), take(kRiver, 22, 23, 11.6, true)}));
  // Source 40-44 s plays at timeline 17-19 s.
  EXPECT_EQ(groups[1]["takes"].toArray().at(0), take(kWater, 17, 19, 11.5, true));
  EXPECT_EQ(startsOf(out), (QJsonArray{QJsonArray{14.5, 22}, QJsonArray{17, 24.5}}));
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(FindTakes, TargetsAndTheirTimeBases) {
  const QJsonArray inClip{QJsonArray{14.5, 22}, QJsonArray{17, 24.5}};
  const QJsonArray inFile{QJsonArray{5, 45}, QJsonArray{10, 35, 50}, QJsonArray{40, 55}};
  struct Case {
    const char* name;
    QJsonObject input;
    QString basis;  // empty: the error
    QJsonArray starts;
    QString error;
  };
  const QString other = idOf(QUuid::createUuid());
  const QList<Case> cases{
      {"upper-case clip id",
       {{"clipId", idOf(trimmed.id)}},
       "timeline seconds, adjusted for trim and speed",
       inClip,
       {}},
      {"lower-case clip id",
       {{"clipId", idOf(trimmed.id).toLower()}},
       "timeline seconds, adjusted for trim and speed",
       inClip,
       {}},
      // Trim only: source 35 s is timeline 3 + 5.
      {"audio item ignores speed",
       {{"clipId", idOf(voice.id)}},
       "timeline seconds, adjusted for trim",
       {QJsonArray{8, 23}, QJsonArray{13, 28}},
       {}},
      {"library file keeps every take", {{"mediaId", idOf(film.id)}}, "source seconds", inFile, {}},
      {"a clip id that is no UUID falls back",
       {{"clipId", "clip-1"}, {"mediaId", idOf(film.id)}},
       "source seconds",
       inFile,
       {}},
      {"a clip id that is no text falls back",
       {{"clipId", 7}, {"mediaId", idOf(film.id)}},
       "source seconds",
       inFile,
       {}},
      {"a UUID naming no item does not",
       {{"clipId", other}, {"mediaId", idOf(film.id)}},
       {},
       {},
       kNoTarget},
      {"a media id in lower case names nothing",
       {{"mediaId", idOf(film.id).toLower()}},
       {},
       {},
       kNoTarget},
      {"nothing to go by", {}, {}, {}, kNoTarget},
      {"never transcribed", {{"mediaId", idOf(silent.id)}}, {}, {}, kNoTranscript},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject out = run("find_repeated_takes", c.input);
    if (!c.error.isEmpty()) {
      EXPECT_EQ(out, err(c.error));
      continue;
    }
    EXPECT_EQ(out["timeBasis"].toString(), c.basis);
    EXPECT_EQ(startsOf(out), c.starts);
  }
  // Refusing never transcribes behind the agent's back.
  EXPECT_FALSE(Transcription::cached(silent.url).has_value());
  EXPECT_EQ(run("find_repeated_takes", {{"mediaId", idOf(plain.id)}}), kNothingRepeated);
  EXPECT_EQ(undoSteps(), 0);
}

TEST(TakesAnswer, KeepsDetectionsFlagsAndCutsLongTakes) {
  const QString longLine = QString(150, QChar(u'\u00e9'));
  TakeDetection::Group g;
  g.takes = {{longLine, 2, 4, 1, 2, false, 5.5, true},
             {longLine, 31, 33, 0, 0, true, 11.55, false},
             {longLine, 40, 42, 0, 1, true, 10.6, false}};
  // Source 30-60 s at speed 1: the recommended take lies before the range.
  const TakesTool::Target clipTarget{
      QUrl(), {"clip", true, 30, 60, 0, 1}, "timeline seconds, adjusted for trim and speed"};
  const QJsonObject out = TakesTool::answer({g}, clipTarget);
  const QJsonArray takes = out["groups"][0]["takes"].toArray();
  ASSERT_EQ(takes.size(), 2);
  EXPECT_EQ(takes[0]["text"].toString(), QString(140, QChar(u'\u00e9')));
  EXPECT_EQ(takes[1]["pauses"], 1);
  for (const QJsonValue& t : takes) EXPECT_FALSE(t["recommended"].toBool());

  // A take touching the range only at its edge is outside it.
  const TakesTool::Target edge{QUrl(), {"clip", true, 33, 60, 0, 1}, "…"};
  EXPECT_EQ(TakesTool::answer({g}, edge), kNothingRepeated);

  const TakesTool::Target wholeFile{
      QUrl(), {"file", false, 0, std::numeric_limits<double>::infinity(), 0, 1}, "source seconds"};
  const QJsonObject all = TakesTool::answer({g}, wholeFile);
  EXPECT_EQ(all["groups"][0]["takes"].toArray().size(), 3);
  EXPECT_EQ(all["groups"][0]["takes"][0].toObject(),
            (QJsonObject{{"text", QString(140, QChar(u'\u00e9'))},
                         {"start", 2},
                         {"end", 4},
                         {"fillers", 1},
                         {"pauses", 2},
                         {"endsCleanly", false},
                         {"score", 5.5},
                         {"recommended", true}}));
  EXPECT_EQ(TakesTool::answer({}, wholeFile), kNothingRepeated);
}

}  // namespace
