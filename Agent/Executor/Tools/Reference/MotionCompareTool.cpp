#include "Agent/Executor/Tools/Reference/MotionCompareTool.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Reference/MotionGrammar.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Json.h"
#include "Platform/QorError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace MotionCompareTool {

namespace {

using ToolOutput::json;

// The notes and the reading of the user's frame they left in the session
// for the report.
QCoro::Task<GrammarOutcome> grammarNotes(ToolContext context, StudyTools::StoredStudy study,
                                         MotionClip clip, std::shared_ptr<CancelSignal> cancel) {
  const std::shared_ptr<ReferenceSession> session = ReferenceSession::of(context);
  QCoro::Task<QStringList> noting = MotionGrammar::notes(
      std::move(study), std::move(clip), *context.store, {}, std::move(cancel), session);
  GrammarOutcome out;
  out.notes = co_await std::move(noting);
  out.yourFrame = session->grammarReadForReport;
  co_return out;
}

Services servicesInUse(Services s) {
  if (!s.compare) s.compare = ReferenceShotStudy::compare;
  if (!s.grammar) s.grammar = grammarNotes;
  return s;
}

ToolResult failed(const std::exception_ptr& error) {
  QJsonObject failure = ToolFailure::result(error, kTool);
  failure.insert(QStringLiteral("charged"), false);
  return json(failure);
}

std::optional<MotionClip> motionClip(const ProjectState& state, const QString& idText) {
  for (const MotionClip& clip : state.motions)
    if (ToolInput::matchesIdText(idText, clip.id)) return clip;
  return std::nullopt;
}

// The pairs as JSON; throws when a number in them cannot be written.
QJsonArray encodedPairs(const QList<ReferenceShotStudy::PairDelta>& pairs, bool withNotes) {
  QJsonArray out;
  for (ReferenceShotStudy::PairDelta pair : pairs) {
    if (!withNotes) pair.notes.clear();
    out.append(pair.toJson());
  }
  if (const std::optional<QString> where = findNonFinite(out, QStringLiteral("pairs")))
    throw QorError::captureFailed(QStringLiteral("The measured pairs could not be written: ") +
                                  *where + QStringLiteral(" is not a finite number"));
  return out;
}

QString caption(const MotionClip& clip, int moments, const QJsonObject& digest) {
  const QByteArray text = findNonFinite(digest)
                              ? QByteArray("{}")
                              : QJsonDocument(digest).toJson(QJsonDocument::Compact);
  return QStringLiteral("Reference (left) beside \u201C") + clip.name +
         QStringLiteral("\u201D (right) at ") + QString::number(moments) +
         QStringLiteral(
             " matching moments, top to bottom. Each pair's notes say what to change; patch the "
             "clip and compare again until they stop. ") +
         QString::fromUtf8(text);
}

QCoro::Task<ToolResult> compareMotionToReference(ToolContext context, QJsonObject input) {
  // Taken before the first suspension (see ToolCallCancel::current).
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const std::shared_ptr<CancelSignal> signal = ToolCallCancel::current();
  const QPointer<ProjectStore> store(context.store);
  if (!store) co_return json(EditTools::stoppedError());
  const Services services = servicesInUse(ReferenceSeams::of(context).motionCompare);
  const std::shared_ptr<ReferenceSession> session = ReferenceSession::of(context);

  const std::optional<QString> clipId = ToolInput::text(input, QStringLiteral("clipId"));
  const std::optional<MotionClip> clip =
      clipId ? motionClip(store->state(), *clipId) : std::nullopt;
  if (!clip) co_return json(ToolOutput::error(kClipError));

  const QJsonValue fromValue = input.value(QStringLiteral("referenceFromSeconds"));
  const std::optional<QString> studyId = ToolInput::text(input, QStringLiteral("studyId"));
  // A copy: a study replaced while this call waits does not change it.
  const std::optional<StudyTools::StoredStudy> study =
      studyId ? session->studies.find(*studyId) : std::nullopt;
  if (!fromValue.isDouble() && !study) co_return json(ToolOutput::error(kStartError));
  const double from = fromValue.isDouble() ? fromValue.toDouble() : study->from;

  const int moments = momentCount(input);
  const QList<double> local = clipMoments(clip->duration(), moments);
  QList<double> referenceTimes;
  QList<double> timelineTimes;
  for (const double t : local) {
    referenceTimes.append(from + t);
    timelineTimes.append(clip->timelineStart + t);
  }

  QString referencePath;
  if (study) {
    referencePath = study->referencePath;
  } else {
    ReferenceResolution::Options options;
    options.tool = kTool;
    options.fallBack = true;
    // A link is fetched from its start through the last compared moment.
    options.maxSeconds = std::max(options.maxSeconds, std::ceil(referenceTimes.last()) + 1);
    options.cancel = cancel;
    options.understanding = ToolServices::of(context).reference;
    options.session = session;
    options.looks = ReferenceSeams::of(context).looks;
    options.fetcher = ReferenceSeams::of(context).fetcher;
    ReferenceResolution::Resolution resolution =
        co_await ReferenceResolution::resolve(store->state(), input, options);
    if (cancel.isCancelled() || !store) co_return json(EditTools::stoppedError());
    if (resolution.answer) co_return std::move(*resolution.answer);
    if (!resolution.file || resolution.file->path.isEmpty())
      co_return json(ToolOutput::error(ReferenceResolution::kNothingToStudy));
    referencePath = resolution.file->path;
  }

  if (cancel.isCancelled()) co_return json(EditTools::stoppedError());
  ReferenceShotStudy::Comparison comparison;
  try {
    QCoro::Task<ReferenceShotStudy::Comparison> comparing =
        services.compare(referencePath, referenceTimes, store->state(), timelineTimes, cancel);
    comparison = co_await std::move(comparing);
  } catch (const CancelledError&) {
    co_return json(EditTools::stoppedError());
  } catch (...) {
    if (cancel.isCancelled()) co_return json(EditTools::stoppedError());
    co_return failed(std::current_exception());
  }
  if (cancel.isCancelled() || !store) co_return json(EditTools::stoppedError());

  QJsonObject digest;
  try {
    digest.insert(QStringLiteral("verdict"), QJsonArray::fromStringList(comparison.verdict));
    digest.insert(QStringLiteral("pairs"), encodedPairs(comparison.pairs, true));
  } catch (...) {
    co_return failed(std::current_exception());
  }

  if (study) {
    GrammarOutcome grammar;
    try {
      QCoro::Task<GrammarOutcome> noting = services.grammar(context, *study, *clip, signal);
      grammar = co_await std::move(noting);
    } catch (const CancelledError&) {
      co_return json(EditTools::stoppedError());
    } catch (...) {
      if (cancel.isCancelled()) co_return json(EditTools::stoppedError());
      co_return failed(std::current_exception());
    }
    if (cancel.isCancelled()) co_return json(EditTools::stoppedError());
    if (!study->study.pixelsReliable) {
      // Footage under the graphics: the pixel notes say nothing; a pair
      // left out is still named.
      const QStringList verdict =
          QStringList{grammar.notes.isEmpty() ? kFootageDone : kFootageJudge} + comparison.leftOut;
      digest.insert(QStringLiteral("verdict"), QJsonArray::fromStringList(verdict));
      try {
        digest.insert(QStringLiteral("pairs"), encodedPairs(comparison.pairs, false));
      } catch (...) {
        co_return failed(std::current_exception());
      }
    }
    if (!grammar.notes.isEmpty())
      digest.insert(QStringLiteral("grammarNotes"), QJsonArray::fromStringList(grammar.notes));
    if (grammar.yourFrame)
      digest.insert(QStringLiteral("yourFrameReads"), frameReads(*grammar.yourFrame));
  }

  co_return ToolResult::image(comparison.sheetJPEGBase64, QStringLiteral("image/jpeg"),
                              caption(*clip, moments, digest));
}

}  // namespace

int momentCount(const QJsonObject& input) {
  const QJsonValue frames = input.value(QStringLiteral("frames"));
  if (!frames.isDouble()) return kDefaultMoments;
  // Held before truncation, so a value beyond an int's range stays in it.
  const double asked = std::clamp(frames.toDouble(), -1000.0, 1000.0);
  return std::clamp(int(asked), kMinMoments, kMaxMoments);
}

QList<double> clipMoments(double duration, int count) {
  const double length = std::isfinite(duration) ? std::max(duration, 0.2) : 0.2;
  QList<double> moments;
  for (int i = 0; i < count; ++i) moments.append((i + 0.5) * length / count);
  return moments;
}

QJsonArray frameReads(const ReferenceVision::FrameReading& reading) {
  QJsonArray out;
  for (const ReferenceVision::Text& t : reading.texts)
    out.append(QJsonObject{{QStringLiteral("text"), t.text},
                           {QStringLiteral("box"), QJsonObject{{QStringLiteral("x"), t.box.x},
                                                               {QStringLiteral("y"), t.box.y},
                                                               {QStringLiteral("w"), t.box.w},
                                                               {QStringLiteral("h"), t.box.h}}},
                           {QStringLiteral("sizeRel"), t.sizeRel},
                           {QStringLiteral("pinned"), t.pinned}});
  return out;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "compare_motion_to_reference",
          R"(Stands a motion clip next to the reference shot it recreates, moment by moment: the reference on the left, the render on the right, at matching times. Adds the measured differences: content span, ink weight, dot counts, background and ink colours, and content-box overlap. With a studyId it also judges type (for each text block it read: present, cap height within 25%, within 6% of its place) and timing (the elements on screen at 15, 35, 55 and 75% of the shot against the reference: arriving early or late). Read the notes as instructions and patch until the overlap verdict is above about 70% and no note recurs, before saying it matches. frames 3-8, default 5. The reference defaults to the study's, else the last analysed one.)",
          {string("clipId", R"(The motion clip that recreates the shot)"),
           string("studyId", R"(The study it was built from (enables type and timing notes))"),
           number("referenceFromSeconds",
                  R"(Where the shot starts in the reference (default: the study's start))"),
           string("url",
                  R"(The reference link (default: the study's, or the last analyze_reference))"),
           string("path", R"(Or a file path)"), string("mediaId", R"(Or a library asset id)"),
           integer("frames", R"(Moments to compare across the clip (3-8, default 5))")},
          {"clipId"}),
      {.body = compareMotionToReference, .timeLimit = 600});
}

}  // namespace MotionCompareTool
