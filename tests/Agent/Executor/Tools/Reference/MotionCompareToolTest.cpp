// "compare_motion_to_reference" through the dispatch: the moments it picks
// and the file it compares (a stand-in comparison records both), the input
// errors, the digest with and without a study (footage studies, the notes,
// the user's frame reads), failures and a stopped call; and whole calls
// over a real reference and a rendered motion clip.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/Reference/MotionCompareTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/ToolCallRules.h"
#include "Platform/QorError.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include "Agent/Executor/Tools/ToolHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace tooltest;
using ReferenceShotStudy::Comparison;
using ReferenceShotStudy::PairDelta;

const QString kCaptionHead = QStringLiteral("Reference (left) beside \u201C");

// A motion clip of `duration` seconds at `start` on the timeline: a black
// rectangle 40 % × 20 % of the canvas, centred on white.
MotionClip boxClip(double start, double duration, const QString& name = "Box") {
  const QJsonObject spec{{"durationSeconds", duration},
                         {"background", "#FFFFFF"},
                         {"layers", QJsonArray{QJsonObject{{"kind", "rect"},
                                                           {"x", 0.5},
                                                           {"y", 0.5},
                                                           {"widthRel", 0.4},
                                                           {"heightRel", 0.2},
                                                           {"colorHex", "#000000"}}}}};
  MotionClip clip = MotionClip::fromJson(JsonReader(QJsonObject{{"name", name}, {"spec", spec}}));
  clip.timelineStart = start;
  return clip;
}

// A stored study of the shot from `from` in `path`; its id.
QString studyOfShot(ReferenceSession& session, double from,
                    const QString& path = "/studied/reference.mp4", bool pixelsReliable = true) {
  StudyTools::StoredStudy study;
  study.referencePath = path;
  study.from = from;
  study.to = from + 10;
  study.study.pixelsReliable = pixelsReliable;
  return session.studies.add(study);
}

PairDelta notedPair(double referenceSeconds, double mineSeconds, QStringList notes) {
  PairDelta p;
  p.referenceSeconds = referenceSeconds;
  p.mineSeconds = mineSeconds;
  p.reference.background = "#FFFFFF";
  p.mine.background = "#FFFFFF";
  p.contentIoU = 0.5;
  p.notes = std::move(notes);
  return p;
}

// The tool with a stand-in comparison and notes: what they were asked, and
// what they answer.
struct CompareFixture {
  Harness h;
  MotionClip clip = boxClip(4, 10);
  struct Asked {
    QString path;
    QList<double> referenceTimes;
    QList<double> timelineTimes;
  };
  QList<Asked> compared;
  QList<StudyTools::StoredStudy> noted;
  int fetches = 0;
  Comparison answer;
  std::function<void()> compareThrows;  // runs inside the comparison
  MotionCompareTool::GrammarOutcome grammar;
  std::function<void()> grammarThrows;

  CompareFixture() {
    ProjectState state;
    state.motions.append(clip);
    h.load(state);
    answer.pairs = {notedPair(13, 5, {"width: w", "ink: i"}), notedPair(15, 7, {"ink: i"})};
    answer.verdict = {
        "content placement overlaps 50% on average (over 70% reads as the same "
        "framing)",
        "recurring: ink"};
    answer.sheetJPEGBase64 = "c2hlZXQ=";
    MotionCompareTool::Services services;
    services.compare = [this](QString path, QList<double> referenceTimes, ProjectState,
                              QList<double> timelineTimes, CancelFlag) -> QCoro::Task<Comparison> {
      compared.append({path, referenceTimes, timelineTimes});
      if (compareThrows) compareThrows();
      Comparison copy = answer;  // a co_returned member would be moved from
      co_return copy;
    };
    services.grammar =
        [this](ToolContext, StudyTools::StoredStudy study, MotionClip,
               std::shared_ptr<CancelSignal>) -> QCoro::Task<MotionCompareTool::GrammarOutcome> {
      noted.append(study);
      if (grammarThrows) grammarThrows();
      MotionCompareTool::GrammarOutcome copy = grammar;
      co_return copy;
    };
    h.seams().motionCompare = (services);
    h.seams().fetcher = ([this](QUrl, double, std::optional<LinkFetch::Section>,
                                CancelFlag) -> QCoro::Task<LinkFetch::Fetch> {
      ++fetches;
      co_return LinkFetch::FetchError(QStringLiteral("no fetching here"));
    });
  }
  ~CompareFixture() {}

  QString clipId() const { return idOf(clip.id); }

  ToolResult call(QJsonObject input, std::shared_ptr<CancelSignal> cancel = nullptr) {
    if (!input.contains("clipId")) input.insert("clipId", clipId());
    ToolContext context = h.context();
    const ToolCallCancel::Scope scope(cancel ? cancel : std::make_shared<CancelSignal>());
    return AgentTestSupport::await(ToolDispatch::run(context, MotionCompareTool::kTool, input));
  }
};

// The JSON digest at the end of an image result's caption.
QJsonObject digestIn(const ToolResult& r) {
  const qsizetype at = r.text.indexOf(u'{');
  if (at < 0) return {};
  return QJsonDocument::fromJson(r.text.mid(at).toUtf8()).object();
}

QStringList textsIn(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& s : v.toArray()) out << s.toString();
  return out;
}

void expectTimes(const QList<double>& got, const QList<double>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (qsizetype i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
}

TEST(MotionCompareTool, MomentsAreHeldWithinThreeToEightAndTheCaptionSaysHowMany) {
  struct Case {
    const char* name;
    QJsonValue frames;  // undefined: absent
    int moments;
  };
  const Case cases[] = {
      {"absent", QJsonValue(QJsonValue::Undefined), 5},
      {"1", 1, 3},
      {"2", 2, 3},
      {"20", 20, 8},
      {"5.9", 5.9, 5},
      {"-4", -4, 3},
      {"far beyond an int", 1e12, 8},
      {"text", "five", 5},
      {"true", true, 5},
      {"null", QJsonValue(), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompareFixture f;
    QJsonObject input{{"studyId", studyOfShot(*f.h.reference, 0)}};
    if (!c.frames.isUndefined()) input.insert("frames", c.frames);
    const ToolResult r = f.call(input);
    ASSERT_TRUE(r.isImage()) << r.json.toObject().value("error").toString().toStdString();
    ASSERT_EQ(f.compared.size(), 1);
    EXPECT_EQ(f.compared[0].referenceTimes.size(), c.moments);
    EXPECT_EQ(f.compared[0].timelineTimes.size(), c.moments);
    EXPECT_TRUE(r.text.startsWith(kCaptionHead + "Box\u201D (right) at " +
                                  QString::number(c.moments) +
                                  " matching moments, top to bottom. Each pair's notes say what "
                                  "to change; patch the clip and compare again until they stop. {"))
        << r.text.left(200).toStdString();
  }
  // A clip shorter than 0.2 s is sampled as one of 0.2 s.
  expectTimes(MotionCompareTool::clipMoments(0.1, 3), {0.2 / 6, 0.1, 0.5 / 3});
}

TEST(MotionCompareTool, AStudiedShotPairsTheClipsMomentsWithTheShotsInTheStudysFile) {
  CompareFixture f;
  const QString study = studyOfShot(*f.h.reference, 12, "/studied/reference.mp4");
  // A link beside a known study is never fetched.
  const ToolResult r =
      f.call({{"studyId", study}, {"url", "https://example.invalid/watch?v=1"}, {"frames", 5}});
  ASSERT_TRUE(r.isImage()) << r.json.toObject().value("error").toString().toStdString();
  EXPECT_EQ(r.mediaType, "image/jpeg");
  EXPECT_EQ(r.base64, "c2hlZXQ=");
  EXPECT_EQ(f.fetches, 0);
  ASSERT_EQ(f.compared.size(), 1);
  EXPECT_EQ(f.compared[0].path, "/studied/reference.mp4");
  expectTimes(f.compared[0].referenceTimes, {13, 15, 17, 19, 21});
  expectTimes(f.compared[0].timelineTimes, {5, 7, 9, 11, 13});
  ASSERT_EQ(f.noted.size(), 1);
  EXPECT_EQ(f.noted[0].id, study);

  // A given start wins over the study's; the file and the notes stay the
  // study's.
  const ToolResult given = f.call({{"studyId", study}, {"referenceFromSeconds", 30}});
  ASSERT_TRUE(given.isImage());
  ASSERT_EQ(f.compared.size(), 2);
  EXPECT_EQ(f.compared[1].path, "/studied/reference.mp4");
  expectTimes(f.compared[1].referenceTimes, {31, 33, 35, 37, 39});
  EXPECT_EQ(f.noted.size(), 2);
}

TEST(MotionCompareTool, InputErrorsAnswerBeforeAnythingIsCompared) {
  CompareFixture f;
  const QString study = studyOfShot(*f.h.reference, 12);
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  const Case cases[] = {
      {"no clipId", {{"clipId", QJsonValue()}, {"studyId", study}}, MotionCompareTool::kClipError},
      {"a lower-case clipId",
       {{"clipId", f.clipId().toLower()}, {"studyId", study}},
       MotionCompareTool::kClipError},
      {"a clipId that is no text",
       {{"clipId", 7}, {"studyId", study}},
       MotionCompareTool::kClipError},
      {"the id of no clip",
       {{"clipId", idOf(QUuid::createUuid())}, {"studyId", study}},
       MotionCompareTool::kClipError},
      {"no start and no study", {}, MotionCompareTool::kStartError},
      {"an unknown study and no start",
       {{"studyId", "study-ffffff"}},
       MotionCompareTool::kStartError},
      {"a start that is text", {{"referenceFromSeconds", "12"}}, MotionCompareTool::kStartError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult r = f.call(c.input);
    EXPECT_EQ(r.json.toObject(), (QJsonObject{{"error", c.error}}));
  }
  EXPECT_TRUE(f.compared.isEmpty());
  EXPECT_EQ(f.h.undoSteps(), 0);
}

TEST(MotionCompareTool, WithoutAStoredStudyTheReferenceIsResolvedAndOnlyPixelsReport) {
  const QString reference = MediaFiles::boxedClip();
  ASSERT_FALSE(reference.isEmpty());
  CompareFixture f;
  // An id under which nothing is stored is no study.
  const ToolResult r =
      f.call({{"studyId", "study-ffffff"}, {"referenceFromSeconds", 2}, {"path", reference}});
  ASSERT_TRUE(r.isImage()) << r.json.toObject().value("error").toString().toStdString();
  ASSERT_EQ(f.compared.size(), 1);
  EXPECT_EQ(QFileInfo(f.compared[0].path).canonicalFilePath(),
            QFileInfo(reference).canonicalFilePath());
  expectTimes(f.compared[0].referenceTimes, {3, 5, 7, 9, 11});
  EXPECT_TRUE(f.noted.isEmpty());
  const QJsonObject digest = digestIn(r);
  EXPECT_EQ(digest.keys(), (QStringList{"pairs", "verdict"}));
  EXPECT_EQ(textsIn(digest.value("verdict")), f.answer.verdict);
  ASSERT_EQ(digest.value("pairs").toArray().size(), 2);
  EXPECT_EQ(PairDelta::fromJson(JsonReader(digest.value("pairs").toArray().at(0).toObject())),
            f.answer.pairs[0]);

  // A reference that cannot be resolved answers with resolution's error.
  const ToolResult missing =
      f.call({{"referenceFromSeconds", 2}, {"path", QDir::homePath() + "/qor-no-such-file.mp4"}});
  EXPECT_TRUE(errorOf(missing.json.toObject()).startsWith("Capture failed: No file at "))
      << errorOf(missing.json.toObject()).toStdString();
  EXPECT_EQ(f.compared.size(), 1);
}

TEST(MotionCompareTool, AFootageStudyReplacesTheVerdictAndEmptiesThePairsNotes) {
  struct Case {
    const char* name;
    bool pixelsReliable;
    QStringList notes;
    QStringList leftOut;
    QStringList verdict;  // empty: the comparison's own
  };
  const QStringList gap{
      "left out: the reference frame at 15.00s did not decode (x) \u2014 yours "
      "at 7.00s was not compared"};
  const Case cases[] = {
      {"footage, no notes", false, {}, {}, {MotionCompareTool::kFootageDone}},
      {"footage with notes",
       false,
       {"type \u201CSale\u201D is missing from your frame"},
       {},
       {MotionCompareTool::kFootageJudge}},
      {"footage, a pair left out",
       false,
       {},
       gap,
       QStringList{MotionCompareTool::kFootageDone} + gap},
      {"drawn graphics with notes", true, {"timing at 1.5s: late"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompareFixture f;
    f.grammar.notes = c.notes;
    f.answer.leftOut = c.leftOut;
    f.answer.verdict += c.leftOut;
    const ToolResult r =
        f.call({{"studyId", studyOfShot(*f.h.reference, 12, "/r.mp4", c.pixelsReliable)}});
    ASSERT_TRUE(r.isImage()) << r.json.toObject().value("error").toString().toStdString();
    const QJsonObject digest = digestIn(r);
    EXPECT_EQ(textsIn(digest.value("verdict")), c.verdict.isEmpty() ? f.answer.verdict : c.verdict);
    const QJsonArray pairs = digest.value("pairs").toArray();
    ASSERT_EQ(pairs.size(), 2);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
      const PairDelta read = PairDelta::fromJson(JsonReader(pairs.at(i).toObject()));
      EXPECT_EQ(read.notes, c.pixelsReliable ? f.answer.pairs[i].notes : QStringList{});
      EXPECT_EQ(read.reference, f.answer.pairs[i].reference);
    }
    EXPECT_EQ(digest.contains("grammarNotes"), !c.notes.isEmpty());
    EXPECT_EQ(textsIn(digest.value("grammarNotes")), c.notes);
    EXPECT_FALSE(digest.contains("yourFrameReads"));
  }
}

TEST(MotionCompareTool, YourFrameReadsAreTheTextsTheNotesRead) {
  ReferenceVision::Text sale;
  sale.text = "Big Sale";
  sale.box = {0.1, 0.2, 0.5, 0.125};
  sale.sizeRel = 0.0625;
  sale.pinned = true;
  sale.weight = "bold";
  ReferenceVision::FrameReading read;
  read.texts = {sale};
  struct Case {
    const char* name;
    std::optional<ReferenceVision::FrameReading> yourFrame;
    std::optional<QJsonArray> reads;  // absent: no key
  };
  const Case cases[] = {
      {"nothing read", std::nullopt, std::nullopt},
      {"read, no text", ReferenceVision::FrameReading{}, QJsonArray{}},
      {"one text", read,
       QJsonArray{
           QJsonObject{{"text", "Big Sale"},
                       {"box", QJsonObject{{"x", 0.1}, {"y", 0.2}, {"w", 0.5}, {"h", 0.125}}},
                       {"sizeRel", 0.0625},
                       {"pinned", true}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompareFixture f;
    f.grammar.yourFrame = c.yourFrame;
    const QJsonObject digest = digestIn(f.call({{"studyId", studyOfShot(*f.h.reference, 12)}}));
    EXPECT_EQ(digest.contains("yourFrameReads"), c.reads.has_value());
    if (c.reads) EXPECT_EQ(digest.value("yourFrameReads").toArray(), *c.reads);
  }
}

TEST(MotionCompareTool, FailuresAreAnsweredUnchargedAndAStoppedCallComparesNothing) {
  struct Case {
    const char* name;
    std::function<void(CompareFixture&)> arrange;
    QString error;
  };
  const Case cases[] = {
      {"the comparison throws",
       [](CompareFixture& f) {
         f.compareThrows = [] { throw QorError::captureFailed("Timeline is empty"); };
       },
       "Capture failed: Timeline is empty"},
      {"the notes throw",
       [](CompareFixture& f) {
         f.grammarThrows = [] { throw QorError::readFailed("A frame could not be composed"); };
       },
       "A frame could not be composed"},
      {"a pair holds a number JSON cannot carry",
       [](CompareFixture& f) {
         f.answer.pairs[1].contentIoU = std::numeric_limits<double>::quiet_NaN();
       },
       "Capture failed: The measured pairs could not be written: pairs[1].contentIoU is not a "
       "finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompareFixture f;
    c.arrange(f);
    const QJsonObject r = f.call({{"studyId", studyOfShot(*f.h.reference, 12)}}).json.toObject();
    EXPECT_EQ(errorOf(r), c.error);
    EXPECT_EQ(r.value("charged"), QJsonValue(false));
  }

  CompareFixture f;
  auto stopped = std::make_shared<CancelSignal>();
  stopped->cancel();
  const QJsonObject r =
      f.call({{"studyId", studyOfShot(*f.h.reference, 12)}}, stopped).json.toObject();
  EXPECT_EQ(r, EditTools::stoppedError());
  EXPECT_TRUE(f.compared.isEmpty());
  EXPECT_TRUE(f.noted.isEmpty());

  // Eight renders and a possible vision reading take longer than the usual
  // limit on a loaded machine.
  EXPECT_EQ(ToolCallRules::sequentialSeconds(MotionCompareTool::kTool), 600);
}

// ---- whole calls -----------------------------------------------------------------

struct RealCompare {
  Harness h;
  MotionClip clip = boxClip(1, 2);
  RealCompare() {
    ProjectState state;
    state.motions.append(clip);
    h.load(state);
  }
  ToolResult call(QJsonObject input, std::shared_ptr<CancelSignal> cancel = nullptr) {
    input.insert("clipId", idOf(clip.id));
    ToolContext context = h.context();
    const ToolCallCancel::Scope scope(cancel ? cancel : std::make_shared<CancelSignal>());
    return AgentTestSupport::await(ToolDispatch::run(context, MotionCompareTool::kTool, input));
  }
};

TEST(MotionCompareTool, AMotionClipAgainstARealReferenceReadsAsTheSameFraming) {
  const QString reference = MediaFiles::boxedClip();
  ASSERT_FALSE(reference.isEmpty());
  RealCompare call;
  // A study without a reading or a trace: the real notes have nothing to say.
  const QString study = studyOfShot(*call.h.reference, 0, reference);
  for (const QJsonObject& input :
       {QJsonObject{{"studyId", study}, {"frames", 3}},
        QJsonObject{{"referenceFromSeconds", 0}, {"path", reference}, {"frames", 3}}}) {
    SCOPED_TRACE(input.contains("studyId") ? "with the study" : "with a path");
    const ToolResult r = call.call(input);
    ASSERT_TRUE(r.isImage()) << r.json.toObject().value("error").toString().toStdString();
    EXPECT_EQ(r.mediaType, "image/jpeg");
    const QImage sheet = QImage::fromData(QByteArray::fromBase64(r.base64.toLatin1()), "JPEG");
    EXPECT_EQ(sheet.width(), 960);
    EXPECT_EQ(sheet.height(), 3 * (270 + 18));
    EXPECT_TRUE(r.text.startsWith(kCaptionHead + "Box\u201D (right) at 3 matching moments"));
    const QJsonObject digest = digestIn(r);
    EXPECT_EQ(digest.keys(), (QStringList{"pairs", "verdict"}));
    const QJsonArray pairs = digest.value("pairs").toArray();
    ASSERT_EQ(pairs.size(), 3);
    for (const QJsonValue& p : pairs) {
      const PairDelta pair = PairDelta::fromJson(JsonReader(p.toObject()));
      EXPECT_GE(pair.contentIoU, 0.9);
      EXPECT_TRUE(pair.notes.isEmpty()) << pair.notes.join(" | ").toStdString();
    }
    // The clip's moments 1/3, 1 and 5/3 s, on the timeline from 1 s.
    EXPECT_NEAR(pairs.at(0).toObject().value("mineSeconds").toDouble(), 1.333, 0.002);
    EXPECT_NEAR(pairs.at(2).toObject().value("mineSeconds").toDouble(), 2.667, 0.002);
    EXPECT_TRUE(textsIn(digest.value("verdict")).value(0).startsWith("content placement overlaps"));
  }
  EXPECT_EQ(call.h.undoSteps(), 0);
}

}  // namespace
