// The reference a tool input names (links, paths by the read rule, library
// ids without a silent fallback, the last analysis and the active look),
// and "analyze_reference": the gap notes and their numbers, the notes on
// type, the sheet's times and caption, JSON alone under two shots, the
// last analysis, the call's cancel reaching the measurement, and the
// hosted understanding pass (against the stand-in of its route).

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/Reference/ReferenceAnalysisTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Model/CancelSignal.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Links/ReferenceUnderstanding.h"
#include "Engine/Speech/Transcription.h"
#include "Engine/StyleProfile/StyleProfileStore.h"
#include "Platform/AppPaths.h"
#include "Platform/NotificationHub.h"
#include "support/MediaFiles.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"
#include "support/UnderstandingStandIn.h"

#include "Agent/Executor/Tools/ToolHarness.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace tooltest;
using StyleReference::Measurements;

// Three one-second patterns at 160 × 90 in a folder under the home folder
// (where the read rule lets tools read), made once.
QString threePatterns() {
  static QTemporaryDir dir(QDir::homePath() + QStringLiteral("/qor-refanalyze-XXXXXX"));
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("patterns.mp4"));
    const bool made = TestSupport::runFfmpeg({"-f",
                                              "lavfi",
                                              "-i",
                                              "color=c=orange:s=160x90:r=25:d=1",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "smptebars=s=160x90:r=25:d=1",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "rgbtestsrc=s=160x90:r=25:d=1",
                                              "-filter_complex",
                                              "[0][1][2]concat=n=3,format=yuv420p[v]",
                                              "-map",
                                              "[v]",
                                              "-c:v",
                                              "libx264",
                                              "-preset",
                                              "ultrafast",
                                              "-g",
                                              "1",
                                              file});
    return made ? file : QString();
  }();
  return path;
}

StyleReference::Shot shotAt(double start, double length) {
  StyleReference::Shot s;
  s.startSeconds = start;
  s.durationSeconds = length;
  return s;
}

Measurements cutInto(int shots, double each = 1) {
  Measurements m;
  m.sourceName = QStringLiteral("patterns.mp4");
  m.durationSeconds = shots * each;
  for (int i = 0; i < shots; ++i) m.shots.append(shotAt(i * each, each));
  StyleReference::Pacing p;
  p.shotCount = shots;
  m.pacing = p;
  return m;
}

StyleReference::Speech talking(double coverage, double wordsPerMinute) {
  StyleReference::Speech s;
  s.speechCoverage = coverage;
  s.wordsPerMinute = wordsPerMinute;
  s.wordCount = 40;
  return s;
}

QJsonObject jsonOfCaption(const QString& text) {
  return QJsonDocument::fromJson(text.section(u'\n', 1).toUtf8()).object();
}

struct ReferenceAnalysis : ::testing::Test {
  QTemporaryDir looksDir;
  StyleProfileStore looks{looksDir.filePath(QStringLiteral("style-profiles"))};
  QTemporaryDir home{QDir::homePath() + QStringLiteral("/qor-refresolve-XXXXXX")};
  Harness h;
  QStringList measuredPaths;           // what the stand-in analyzer was given
  std::optional<Measurements> record;  // what it answers; none: it throws
  QList<QUrl> fetchedLinks;

  ReferenceAnalysis() {
    h.seams().looks = &looks;
    h.seams().analyzer =
        ([this](QString path, CancelFlag) -> QCoro::Task<StyleReference::Measured> {
          measuredPaths.append(path);
          if (!record)
            co_return StyleReference::MeasureFailure{
                StyleReference::ReferenceError{QFileInfo(path).fileName()}.message()};
          const Measurements answered = *record;  // co_return may move from what it is given
          co_return answered;
        });
    h.seams().fetcher = ([this](QUrl url, double, std::optional<LinkFetch::Section>,
                                CancelFlag) -> QCoro::Task<LinkFetch::Fetch> {
      fetchedLinks.append(url);
      LinkFetch::Fetched f;
      f.url = QUrl::fromLocalFile(threePatterns());
      co_return f;
    });
    h.load(ProjectState{});
  }

  QString file(const QString& name, const QByteArray& bytes = "x") {
    const QString path = home.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(MediaFiles::writeAll(path, bytes));
    return path;
  }
  ReferenceResolution::Resolution resolved(const QJsonObject& input, bool fallBack = true) {
    ReferenceResolution::Options options;
    options.fallBack = fallBack;
    options.session = h.reference;
    options.fetcher = h.seams().fetcher;
    options.looks = &looks;
    return AgentTestSupport::await(ReferenceResolution::resolve(h.store.state(), input, options));
  }
  static QString pathOf(const ReferenceResolution::Resolution& r) {
    return r.file ? r.file->path : QString();
  }
  static QString errorOfAnswer(const ReferenceResolution::Resolution& r) {
    return r.answer ? r.answer->json.toObject().value("error").toString() : QString();
  }
};

TEST_F(ReferenceAnalysis, TheInputNamesOneFileInKeyOrder) {
  const QString ref = file("ref.mp4");
  const QString homeRelative = QStringLiteral("~") + ref.mid(QDir::homePath().size());

  EXPECT_EQ(pathOf(resolved({{"url", "  \n"}, {"path", ref}})), ref);
  EXPECT_EQ(pathOf(resolved({{"url", 12}, {"path", ref}})), ref);  // no text: no link named
  EXPECT_EQ(pathOf(resolved({{"path", homeRelative}})), ref);
  EXPECT_TRUE(fetchedLinks.isEmpty());

  // A web link wins: it is fetched and the path is not looked at.
  const ReferenceResolution::Resolution linked =
      resolved({{"url", " https://example.com/v.mp4 "}, {"path", "~/nowhere.mov"}});
  EXPECT_EQ(pathOf(linked), threePatterns());
  EXPECT_EQ(fetchedLinks, QList<QUrl>{QUrl("https://example.com/v.mp4")});
  ASSERT_TRUE(linked.file);
  EXPECT_EQ(linked.file->link, QUrl("https://example.com/v.mp4"));
}

// A "url" that is no web link is refused as import_from_url refuses it, by
// every reference tool, even with a look or a last analysis to fall back on.
TEST_F(ReferenceAnalysis, AUrlThatIsNoWebLinkIsRefusedNotReplacedByAnotherReference) {
  const QString last = file("last.mp4");
  h.reference->lastAnalysis = ReferenceTools::LastAnalysis{cutInto(3), last};
  const QString ref = file("ref.mp4");
  const QString refused =
      h.run("import_from_url", {{"url", "file:///etc/passwd"}}).value("error").toString();
  ASSERT_EQ(refused, ReferenceResolution::kNotALink);
  const char* const links[] = {"file:///etc/passwd",       " file:///x.mp4 ",     "/home/ana/a.mov",
                               "ftp://example.com/v.mp4",  "javascript:alert(1)", "http:no-host",
                               "httpx://example.com/v.mp4"};
  for (const char* link : links) {
    SCOPED_TRACE(link);
    EXPECT_EQ(errorOfAnswer(resolved({{"url", link}, {"path", ref}})), refused);
    for (const char* tool :
         {"analyze_reference", "study_reference_shot", "lift_reference_element"}) {
      SCOPED_TRACE(tool);
      EXPECT_EQ(errorOf(h.run(tool, {{"url", link}, {"fromSeconds", 0}, {"toSeconds", 1}})),
                refused);
    }
  }
  EXPECT_TRUE(fetchedLinks.isEmpty());
  EXPECT_TRUE(measuredPaths.isEmpty());
  // Near misses: the scheme's case, and white space around a web link.
  for (const char* link : {"HTTPS://example.com/v.mp4", "\n http://example.com/v.mp4 "}) {
    SCOPED_TRACE(link);
    EXPECT_EQ(pathOf(resolved({{"url", link}})), threePatterns());
  }
  EXPECT_EQ(fetchedLinks.size(), 2);
}

TEST_F(ReferenceAnalysis, APathIsJudgedThenMustBeThereAndBeMedia) {
  h.reference->lastAnalysis = ReferenceTools::LastAnalysis{cutInto(3), file("last.mp4")};
  // A missing path decides, even with a last analysis to fall back on.
  EXPECT_EQ(errorOfAnswer(resolved({{"path", "~/x.mov"}})), "Capture failed: No file at ~/x.mov");

  QTemporaryDir hidden(QDir::homePath() + QStringLiteral("/.qor-hidden-XXXXXX"));
  const QString secret = hidden.filePath("ref.mp4");
  ASSERT_TRUE(MediaFiles::writeAll(secret, "x"));
  const QString own = AppPaths::dataFolder("style-profiles") + "/ref.mp4";
  ASSERT_TRUE(MediaFiles::writeAll(own, "x"));
  // A link is judged, and read, where it leads.
  const QString toSecret = home.filePath("innocent.mp4");
  ASSERT_TRUE(QFile::link(secret, toSecret));
  const QString toReal = home.filePath("alias.mp4");
  ASSERT_TRUE(QFile::link(file("real.mp4"), toReal));
  EXPECT_EQ(pathOf(resolved({{"path", toReal}})),
            QFileInfo(home.filePath("real.mp4")).canonicalFilePath());
  for (const QString& refused : {secret, own, toSecret}) {
    SCOPED_TRACE(refused.toStdString());
    const ReferenceResolution::Resolution r = resolved({{"path", refused}});
    ASSERT_TRUE(r.answer);
    EXPECT_EQ(r.answer->json.toObject(),
              FileTools::refusalResult(*FileTools::refusal(refused, ProjectState{})));
  }
  // What reference analysis fetched is kept in qor's data folder and may be
  // named again.
  const QString fetched = AppPaths::dataFolder("references") + "/clip.mp4";
  ASSERT_TRUE(MediaFiles::writeAll(fetched, "x"));
  EXPECT_EQ(pathOf(resolved({{"path", fetched}})), fetched);

  const QString notes = file("notes.txt");
  QDir().mkpath(home.filePath("folder.mp4"));
  EXPECT_EQ(errorOfAnswer(resolved({{"path", notes}})),
            "Capture failed: " + notes + " is not a video or image file");
  EXPECT_EQ(errorOfAnswer(resolved({{"path", home.filePath("folder.mp4")}})),
            "Capture failed: " + home.filePath("folder.mp4") + " is not a video or image file");
}

TEST_F(ReferenceAnalysis, AMediaIdThatMatchesNothingIsAnErrorNotAFallback) {
  ProjectState s;
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(home.filePath("gone.mov"));  // moved away: still resolves
  s.library = {asset};
  h.load(s);
  h.reference->lastAnalysis = ReferenceTools::LastAnalysis{cutInto(3), file("last.mp4")};

  EXPECT_EQ(pathOf(resolved({{"mediaId", idOf(asset.id)}})), home.filePath("gone.mov"));
  for (const QString& id : {idOf(asset.id).toLower(), idOf(QUuid::createUuid())}) {
    SCOPED_TRACE(id.toStdString());
    const ReferenceResolution::Resolution r = resolved({{"mediaId", id}});
    EXPECT_FALSE(r.file);
    EXPECT_EQ(errorOfAnswer(r), "No library asset has the id " + id +
                                    " (ids are upper case, as get_media_library lists them)");
  }
  // The tool measures nothing for it.
  record = cutInto(3);
  EXPECT_TRUE(errorOf(h.run("analyze_reference", {{"mediaId", idOf(asset.id).toLower()}}))
                  .startsWith("No library asset has the id "));
  EXPECT_TRUE(measuredPaths.isEmpty());
}

TEST_F(ReferenceAnalysis, WithoutKeysTheActiveLookThenTheLastAnalysisDecide) {
  const QString kNothing =
      "Capture failed: No reference to study: pass url/path/mediaId, or run analyze_reference "
      "first";
  EXPECT_EQ(errorOfAnswer(resolved({})), kNothing);
  EXPECT_FALSE(resolved({}, false).file || resolved({}, false).answer);

  const QString last = file("last.mp4");
  h.reference->lastAnalysis = ReferenceTools::LastAnalysis{cutInto(3), last};
  EXPECT_EQ(pathOf(resolved({})), last);

  StyleProfile look;
  look.name = "Gone";
  look.referencePath = home.filePath("deleted.mp4");
  ASSERT_TRUE(looks.save(look));
  ProjectState s;
  s.styleProfileID = look.id;
  h.load(s);
  EXPECT_EQ(errorOfAnswer(resolved({})), kNothing);  // the last analysis is not tried
}

TEST_F(ReferenceAnalysis, AFailedFetchIsTheToolsAnswer) {
  h.seams().fetcher = ([](QUrl, double, std::optional<LinkFetch::Section>,
                          CancelFlag) -> QCoro::Task<LinkFetch::Fetch> {
    co_return LinkFetch::FetchError("Couldn't download that video: private.", true);
  });
  const QJsonObject answer =
      h.run("analyze_reference", {{"url", "https://vimeo.com/1"}, {"path", file("ref.mp4")}});
  EXPECT_EQ(errorOf(answer), "Couldn't download that video: private.");
  EXPECT_EQ(answer.value("cause"), "login_required");
  EXPECT_TRUE(measuredPaths.isEmpty());
  EXPECT_FALSE(h.reference->lastAnalysis);
}

TEST_F(ReferenceAnalysis, TheSectionAskedForALink) {
  using S = LinkFetch::Section;
  const struct {
    QJsonObject input;
    std::optional<S> section;
  } cases[] = {
      {{{"fromSeconds", 30}, {"toSeconds", 90}}, S{30, 90}},
      {{{"fromSeconds", -5}, {"toSeconds", 20}}, S{0, 20}},
      {{{"fromSeconds", 30}, {"toSeconds", 30}}, std::nullopt},
      {{{"fromSeconds", -9}, {"toSeconds", -3}}, std::nullopt},
      {{{"fromSeconds", "3"}, {"toSeconds", 20}}, std::nullopt},
      {{{"toSeconds", 20}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QJsonDocument(c.input).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(ReferenceResolution::sectionOf(c.input), c.section);
  }
}

TEST_F(ReferenceAnalysis, GapsNameWhatTheProjectCannotMatch) {
  const QString kScreen40 =
      "Roughly 40% of the reference's text frames are screen content (app UI, code, documents) — "
      "full-screen cutaway material, not overlay type. Matching that needs screen recordings in "
      "the project; no text style substitutes for them.";
  const QString kCoverage8 =
      "The reference cuts between multiple sources or angles (8 shots); this timeline is built "
      "from 1 source. Pacing, grade, and music transfer; coverage cannot — it needs b-roll, "
      "screen recordings, or a second angle from the user.";
  const QString kVoice =
      "The reference is voice-driven: someone is talking 62% of the time (171 words a minute), "
      "and its hook and structure live in those words. This project has no spoken footage. Offer "
      "generate_voiceover from a script in the same shape, or ask the user to record one.";

  ProjectState oneSource, twoSources;
  VideoClip a;
  a.sourceURL = QUrl::fromLocalFile("/media/a.mov");
  VideoClip b = a;
  b.sourceURL = QUrl::fromLocalFile("/media/b.mov");
  oneSource.clips = {a, a};
  twoSources.clips = {a, b};

  Measurements dense = cutInto(3);
  dense.typography.denseTextRatio = 0.4;
  Measurements dense57 = dense;
  dense57.typography.denseTextRatio = 0.57;
  Measurements dense30 = dense;
  dense30.typography.denseTextRatio = 0.3;
  Measurements voice = cutInto(3);
  voice.speech = talking(0.62, 171.8);
  Measurements halfVoice = cutInto(3);
  halfVoice.speech = talking(0.5, 171.8);

  int asked = 0;
  const auto silent = [&] {
    ++asked;
    return false;
  };
  const auto speaking = [] { return true; };
  const struct {
    const char* name;
    Measurements m;
    ProjectState project;
    std::function<bool()> hasSpeech;
    QStringList gaps;
  } cases[] = {
      {"dense 0.4", dense, oneSource, silent, {kScreen40}},
      {"dense 0.57 reads 57", dense57, {}, silent, {QString(kScreen40).replace("40%", "57%")}},
      {"dense 0.3", dense30, {}, silent, {}},
      {"8 shots, one source", cutInto(8), oneSource, silent, {kCoverage8}},
      {"8 shots, no clips", cutInto(8), {}, silent, {kCoverage8}},
      {"8 shots, two sources", cutInto(8), twoSources, silent, {}},
      {"7 shots", cutInto(7), {}, silent, {}},
      {"voice", voice, twoSources, silent, {kVoice}},
      {"voice, project talks", voice, twoSources, speaking, {}},
      {"half voice", halfVoice, twoSources, silent, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReferenceAnalysisTool::gapReport(c.m, c.project, c.hasSpeech), c.gaps);
  }
  EXPECT_EQ(asked, 1) << "the project is asked about speech only for a voice-driven reference";
  EXPECT_EQ(ReferenceAnalysisTool::wholePercent(0.876), 87);
}

TEST_F(ReferenceAnalysis, TheAnswerCarriesItsSourceAndTheNotesOnType) {
  Measurements m = cutInto(3);
  m.typography.look = StyleReference::TypeLook{};
  m.typography.denseTextRatio = 0.4;
  StyleReference::TextSystem caption, title;
  caption.role = "caption";
  FontMatch::Candidate inter;
  inter.family = "Inter";
  inter.weightName = "Bold";
  inter.tracking = 0.01;
  inter.score = 1;
  caption.fontMatches = QList<FontMatch::Candidate>{inter};
  title.role = "title";  // no matches: no line
  m.typography.systems = QList<StyleReference::TextSystem>{title, caption};
  const auto never = [] { return false; };

  ReferenceAnalysisTool::AnswerInput in{m, "/home/me/ref.mp4", {}, {}, {}};
  QJsonObject o = ReferenceAnalysisTool::answer(in, {}, never);
  EXPECT_EQ(o.value("ok"), true);
  EXPECT_EQ(o.value("measuredLocally"), true);
  EXPECT_EQ(o.value("measured").toObject().value("sourceName"), "patterns.mp4");
  EXPECT_EQ(o.value("derived").toObject().value("name"), "patterns");
  EXPECT_EQ(o.value("referencePath"), "/home/me/ref.mp4");
  EXPECT_FALSE(o.contains("fetchedFrom") || o.contains("fetch") || o.contains("understoodNote"));
  EXPECT_EQ(o.value("gapReport").toArray().size(), 1);
  EXPECT_TRUE(o.value("gapNote").toString().startsWith("TELL THE USER these gaps"));
  EXPECT_TRUE(o.value("typeLookNote").toString().startsWith("typography.systems[] is MEASURED"));
  EXPECT_EQ(o.value("fontMatchSummary").toArray(),
            QJsonArray{"caption: Inter Bold (tracking 0.01, score 1.0)"});
  EXPECT_TRUE(o.value("note").toString().startsWith("These are MEASURED, not guessed."));

  m.typography.denseTextRatio = 0.6;
  m.typography.systems.reset();
  m.isStill = true;
  LinkFetch::Fetched sectioned;
  sectioned.sectioned = true;
  sectioned.fullDuration = 900;
  sectioned.section = LinkFetch::Section{0, 180};
  in = {m, "/data/references/v.mp4", QUrl("https://www.youtube.com/watch?v=x"), sectioned, {}};
  o = ReferenceAnalysisTool::answer(in, {}, never);
  EXPECT_EQ(o.value("fetchedFrom"), "www.youtube.com");
  EXPECT_EQ(o.value("fetch").toObject(),
            (QJsonObject{{"sectioned", true},
                         {"fullDurationSeconds", 900},
                         {"sectionSeconds", QJsonArray{0, 180}},
                         {"note",
                          "Only this part of a long video was fetched and measured. Pass "
                          "fromSeconds/toSeconds to study another part."}}));
  EXPECT_TRUE(o.value("typeLookNote").toString().startsWith("typography.look was measured off"));
  EXPECT_FALSE(o.contains("fontMatchSummary"));
  EXPECT_TRUE(o.value("note").toString().startsWith("A still:"));

  in.fetched = LinkFetch::Fetched{};  // whole: no section, no note
  EXPECT_EQ(ReferenceAnalysisTool::answer(in, {}, never).value("fetch").toObject(),
            (QJsonObject{{"sectioned", false}}));
}

TEST_F(ReferenceAnalysis, SheetTimesSitJustAfterEachCut) {
  EXPECT_EQ(ReferenceAnalysisTool::sheetTimes({shotAt(0, 1), shotAt(1, 4), shotAt(5, 0.5)}),
            (QList<double>{0.3, 1.5, 5.15}));
  EXPECT_EQ(ReferenceAnalysisTool::sheetCaption({0.3, 1.5, 12}),
            "One tile per detected shot, reading order, at seconds [0.30, 1.50, 12.00].");
}

TEST_F(ReferenceAnalysis, TwoShotsOrMoreAnswerWithTheSheet) {
  const QString ref = threePatterns();
  ASSERT_FALSE(ref.isEmpty());
  record = cutInto(3);
  ToolContext context = h.context();
  const ToolResult sheet =
      AgentTestSupport::await(ToolDispatch::run(context, "analyze_reference", {{"path", ref}}));
  ASSERT_TRUE(sheet.isImage()) << QJsonDocument(sheet.json.toObject()).toJson().toStdString();
  EXPECT_EQ(sheet.mediaType, "image/jpeg");
  EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(sheet.base64.toLatin1())).isNull());
  EXPECT_EQ(sheet.text.section(u'\n', 0, 0),
            "One tile per detected shot, reading order, at seconds [0.30, 1.30, 2.30].");
  const QJsonObject carried = jsonOfCaption(sheet.text);
  EXPECT_EQ(carried.value("referencePath"), ref);
  EXPECT_EQ(carried.value("measured").toObject().value("shots").toArray().size(), 3);
  ASSERT_TRUE(h.reference->lastAnalysis);
  EXPECT_EQ(h.reference->lastAnalysis->path, ref);
  EXPECT_EQ(h.reference->lastAnalysis->measurements, *record);

  // One shot: the object alone, and the last analysis replaced.
  record = cutInto(1, 3);
  record->speech = talking(0.35, 150);  // worth describing; nobody signed in
  const QJsonObject alone = h.run("analyze_reference", {{"path", ref}});
  EXPECT_EQ(alone.value("ok"), true);
  EXPECT_EQ(alone.value("understoodNote"), ReferenceUnderstanding::kUnavailableNote);
  EXPECT_EQ(h.reference->lastAnalysis->measurements.shots.size(), 1);
  EXPECT_FALSE(h.run("analyze_reference", {{"path", ref}, {"understand", false}})
                   .contains("understoodNote"));
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST_F(ReferenceAnalysis, FailuresLeaveTheLastAnalysisAsItWas) {
  const QString ref = threePatterns();
  h.reference->lastAnalysis = ReferenceTools::LastAnalysis{cutInto(2), "/before.mp4"};
  EXPECT_EQ(errorOf(h.run("analyze_reference", {})), ReferenceAnalysisTool::kNothingNamed);
  EXPECT_EQ(errorOf(h.run("analyze_reference", {{"path", "~/x.mov"}})),
            "Capture failed: No file at ~/x.mov");
  record.reset();  // the measurement fails
  EXPECT_EQ(errorOf(h.run("analyze_reference", {{"path", ref}})),
            "Couldn't read patterns.mp4 as video or an image.");
  EXPECT_EQ(h.reference->lastAnalysis->path, "/before.mp4");
}

TEST_F(ReferenceAnalysis, StopEndsTheMeasurementAndRecordsNothing) {
  const QString ref = threePatterns();
  bool started = false;
  h.seams().analyzer = ([&](QString, CancelFlag cancel) -> QCoro::Task<StyleReference::Measured> {
    started = true;
    while (!cancel.isCancelled()) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return StyleReference::MeasureFailure{"stopped", true};
  });
  auto stop = std::make_shared<CancelSignal>();
  QCoro::Task<ToolResult> call = [&]() {
    const ToolCallCancel::Scope scope(stop);
    return ToolDispatch::run(h.context(), "analyze_reference", {{"path", ref}});
  }();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return started; }));
  stop->cancel();
  const ToolResult stopped = AgentTestSupport::await(std::move(call));
  EXPECT_EQ(errorOf(stopped.json.toObject()), EditTools::stoppedError().value("error").toString());
  EXPECT_FALSE(h.reference->lastAnalysis);
}

TEST_F(ReferenceAnalysis, OnlyACachedTranscriptOfTwentyWordsIsSpeech) {
  const auto withWords = [&](const QString& name, int words, bool hasAudio) {
    MediaAsset a;
    a.url = QUrl::fromLocalFile(file(name));
    a.hasAudio = hasAudio;
    Transcript t;
    for (int i = 0; i < words; ++i) t.words.append(TranscriptWord{});
    EXPECT_TRUE(
        MediaFiles::writeAll(Transcription::cacheFile(a.url), QJsonDocument(t.toJson()).toJson()));
    return a;
  };
  ProjectState s;
  MediaAsset never;  // never transcribed
  never.url = QUrl::fromLocalFile(file("never.mov"));
  s.library = {never, withWords("short.mov", 19, true), withWords("muted.mov", 30, false)};
  EXPECT_FALSE(ReferenceAnalysisTool::projectHasSpeech(s));
  s.library.append(withWords("talk.mov", 20, true));
  EXPECT_TRUE(ReferenceAnalysisTool::projectHasSpeech(s));
}

// The understanding pass against the stand-in of its route, signed in.
struct UnderstandingPass : ReferenceAnalysis {
  StandInBackend backend;
  UnderstandingStandIn service{backend};
  QStringList progress;
  ObserverToken watching;

  UnderstandingPass() {
    QDir(AppPaths::dataFolder("reference-understanding")).removeRecursively();
    ReferenceUnderstanding::setUnconfiguredThisSession(false);
    ReferenceUnderstanding::setOptions(
        {.allowPrivate = [this](const QUrl& u) { return service.isStandIn(u); }});
    HostedRoutes::install(service.port());
    const auto shot = [](int index, const char* shows) {
      return QJsonObject{{"index", index}, {"start", 0.0},       {"end", 3.0},
                         {"shows", shows}, {"camera", "static"}, {"spoken", "Hi there"},
                         {"role", "hook"}};
    };
    service.shotMap = QJsonObject{
        {"shots", QJsonArray{shot(4, "beyond the measured"), shot(0, "a face to camera")}},
        {"structure", "talking head"},
        {"signature", QJsonArray{"direct address"}}};
    watching = NotificationHub::shared().addObserver(
        "qor.agentProgress", [this](const QVariant& p) { progress.append(p.toString()); });
    record = cutInto(1, 3);
    record->speech = talking(0.35, 150);  // worth describing
  }
  ~UnderstandingPass() override {
    NotificationHub::shared().removeObserver(watching);
    HostedRoutes::install({});
    ReferenceUnderstanding::setOptions({});
  }
};

TEST_F(UnderstandingPass, EachMeasuredShotIsDescribedAndWrittenIntoTheMeasurement) {
  const QString ref = threePatterns();
  ASSERT_FALSE(ref.isEmpty());
  const QJsonObject out = h.run("analyze_reference", {{"path", ref}});
  ASSERT_EQ(out.value("ok"), true) << QJsonDocument(out).toJson().toStdString();
  EXPECT_TRUE(progress.contains("Watching what each shot shows"));
  const QJsonObject understood = out.value("understood").toObject();
  EXPECT_EQ(understood.value("cached"), false);
  EXPECT_EQ(understood.value("note"), ReferenceAnalysisTool::kUnderstoodNote);
  const QJsonArray shots = understood.value("shotMap").toObject().value("shots").toArray();
  ASSERT_EQ(shots.size(), 1);  // index 4 is no measured shot
  EXPECT_EQ(shots[0].toObject().value("shows"), "a face to camera");
  EXPECT_FALSE(out.contains("understoodNote"));
  // Written into the measurement: its JSON, and the last analysis.
  EXPECT_EQ(out.value("measured").toObject().value("shotMap").toObject().value("shots"), shots);
  ASSERT_TRUE(h.reference->lastAnalysis);
  ASSERT_TRUE(h.reference->lastAnalysis->measurements.shotMap);
  EXPECT_EQ(h.reference->lastAnalysis->measurements.shotMap->structure, "talking head");
  // A file goes up as the measured file, with the measured shots.
  ASSERT_EQ(service.requests().size(), 2);
  const QJsonObject first = service.requests()[0].json();
  EXPECT_EQ(first.value("mode"), "shotmap");
  EXPECT_EQ(first.value("source").toObject().value("file"), "patterns.mp4");
  EXPECT_EQ(first.value("shots").toArray().size(), 1);
  EXPECT_EQ(first.value("durationSeconds"), 3.0);
  ASSERT_EQ(service.uploads().size(), 1);
  EXPECT_EQ(service.uploads()[0].body.size(), QFileInfo(ref).size());

  // Forbidden by the input: nothing is asked.
  const QJsonObject forbidden = h.run("analyze_reference", {{"path", ref}, {"understand", false}});
  EXPECT_FALSE(forbidden.contains("understood") || forbidden.contains("understoodNote"));
  EXPECT_EQ(service.requests().size(), 2);
}

TEST_F(UnderstandingPass, AYouTubeLinkFetchedWholeIsWatchedByItsLink) {
  const QString link = "https://www.youtube.com/watch?v=abcdefghijk";
  for (const bool sectioned : {false, true}) {
    SCOPED_TRACE(sectioned);
    QDir(AppPaths::dataFolder("reference-understanding")).removeRecursively();
    h.seams().fetcher = ([sectioned](QUrl, double, std::optional<LinkFetch::Section>,
                                     CancelFlag) -> QCoro::Task<LinkFetch::Fetch> {
      LinkFetch::Fetched f;
      f.url = QUrl::fromLocalFile(threePatterns());
      f.sectioned = sectioned;
      if (sectioned) f.section = LinkFetch::Section{0, 3};
      co_return f;
    });
    const qsizetype before = service.requests().size();
    const QJsonObject out = h.run("analyze_reference", {{"url", link}});
    ASSERT_TRUE(out.contains("understood")) << QJsonDocument(out).toJson().toStdString();
    const QJsonObject source = service.requests().at(before).json().value("source").toObject();
    if (sectioned)
      EXPECT_EQ(source.value("file"), "patterns.mp4");
    else
      EXPECT_EQ(source, (QJsonObject{{"youtube", link}}));
  }
}

TEST_F(UnderstandingPass, AFailedPassIsASkipNoteBesideTheMeasurements) {
  const QString ref = threePatterns();
  struct Case {
    const char* name;
    StandInBackend::Reply reply;
    QString why;
  };
  const Case cases[] = {
      {"a refusal", StandInBackend::Reply::json(500, QJsonObject{{"error", "model overloaded"}}),
       "The understanding service failed (500): model overloaded"},
      {"an unreadable map",
       StandInBackend::Reply::json(
           200, QJsonObject{{"shotMap", QJsonObject{{"shots", QJsonArray{1, 2}}}}}),
       "The understanding pass returned an unreadable shot map."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.enqueue(UnderstandingStandIn::kRoute, c.reply);
    service.asksForUpload = false;
    const QJsonObject out = h.run("analyze_reference", {{"path", ref}});
    EXPECT_EQ(out.value("ok"), true);
    EXPECT_FALSE(out.contains("understood"));
    EXPECT_EQ(out.value("understoodNote"), "Content understanding was skipped: " + c.why +
                                               " The measurements below still stand.");
    ASSERT_TRUE(h.reference->lastAnalysis);
    EXPECT_FALSE(h.reference->lastAnalysis->measurements.shotMap);
  }
  // Signed out: the signed-in note, and nothing asked.
  HostedRoutes::install({});
  const qsizetype asked = service.requests().size();
  EXPECT_EQ(h.run("analyze_reference", {{"path", ref}}).value("understoodNote"),
            "Content understanding needs a signed-in qor account; only measurements are "
            "available.");
  EXPECT_EQ(service.requests().size(), asked);
}

}  // namespace
