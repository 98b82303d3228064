#include "Agent/Executor/Tools/Reference/MotionGrammar.h"

#include "Agent/Account/ClientError.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Recreation/MotionTrace.h"
#include "Engine/Recreation/PixelStudy.h"
#include "Engine/WebMotion/Elements.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/Cancel.h"
#include "Platform/QorError.h"
#include "Platform/Text/Characters.h"

#include <qcoro/qcorofuture.h>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace MotionGrammar {

namespace {

constexpr double kMinLength = 0.2;        // a clip is timed as lasting at least this long
constexpr double kEdge = 0.05;            // type is compared this far inside the clip
constexpr double kSizeTolerance = 0.25;   // of the reference's cap height
constexpr double kPlaceTolerance = 0.05;  // of the frame
constexpr double kFewest = 3;             // elements a side needs before timing is judged
constexpr double kShare = 0.4;            // below this share of the other side is late/early
constexpr qsizetype kJudgedChars = 20;
constexpr qsizetype kNamedChars = 30;
constexpr qsizetype kWhyChars = 200;

// The services of one call: the caller's, else the real ones.
Services servicesInUse(Services given) {
  if (!given.render)
    given.render = [](ProjectState state, double at, double side) {
      return FrameCapture::renderedFrame(std::move(state), at, side);
    };
  if (!given.vision)
    given.vision = [](QList<ReferenceVision::Frame> frames, CancelSignal* cancel) {
      return ReferenceVision::read(std::move(frames), cancel);
    };
  return given;
}

QString quoted(const QString& text) {
  return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

bool cancelled(const std::shared_ptr<CancelSignal>& cancel) {
  return cancel && cancel->isCancelled();
}

void throwIfCancelled(const std::shared_ptr<CancelSignal>& cancel) {
  if (cancelled(cancel)) throw CancelledError{};
}

// Hands the call's reading over to the session's report slot however the
// call ends.
class Handover {
 public:
  explicit Handover(std::shared_ptr<ReferenceSession> session) : session_(std::move(session)) {
    session_->grammarRead.reset();
  }
  ~Handover() {
    session_->grammarReadForReport = std::move(read_);
    session_->grammarRead.reset();
  }
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

  void set(ReferenceVision::FrameReading reading) {
    read_ = reading;
    session_->grammarRead = std::move(reading);
  }

 private:
  const std::shared_ptr<ReferenceSession> session_;
  // The call's own: another call running while this one is suspended
  // cannot change what this one reports.
  std::optional<ReferenceVision::FrameReading> read_;
};

// The element count of a picture, counted as the motion trace counts the
// reference's frames (so an exact recreation counts as the reference
// does); none for a picture too small to measure.
QCoro::Task<std::optional<double>> countedElements(QImage image) {
  QFuture<std::optional<double>> measuring =
      QtConcurrent::run([image = std::move(image)]() -> std::optional<double> {
        const std::optional<QorPixels::Raster> raster = ReferenceShotStudy::rasterOf(image);
        if (!raster) return std::nullopt;
        return double(ReferenceMotionTrace::elementCount(*raster));
      });
  co_return co_await measuring;
}

QCoro::Task<FrameCapture::Rendered> rendered(const Services& services,
                                             const QPointer<ProjectStore>& store, double atSeconds,
                                             double side) {
  if (!store) throw QorError::captureFailed(QStringLiteral("the project was closed"));
  QCoro::Task<FrameCapture::Rendered> rendering = services.render(store->state(), atSeconds, side);
  co_return co_await std::move(rendering);
}

}  // namespace

QString key(const QString& text) {
  const QString lowered = text.toLower();
  QStringList words;
  QString word;
  for (const QChar c : lowered) {
    if (c.isSpace()) {
      if (!word.isEmpty()) words.append(std::exchange(word, QString()));
      if (words.size() == 2) break;
    } else {
      word.append(c);
    }
  }
  if (!word.isEmpty() && words.size() < 2) words.append(word);
  return words.join(u' ');
}

double comparisonTime(double settledSeconds, double shotStart, double clipDuration) {
  const double length = std::max(clipDuration, kMinLength);
  return std::min(std::max(settledSeconds - shotStart, kEdge), length - kEdge);
}

QList<double> timingTimes(double clipDuration) {
  const double length = std::max(clipDuration, kMinLength);
  QList<double> out;
  for (const double f : kTimingFractions) out.append(f * length);
  return out;
}

QList<Mine> bakedTexts(const MotionClip& clip, QSizeF canvas, double t) {
  const double length = std::max(clip.spec.durationSeconds, kMinLength);
  QList<Mine> out;
  for (const WebMotionBaker::Job& job : WebMotionBaker::webJobs(clip.spec.layers, canvas, length)) {
    const std::optional<WebMotionBaker::Elements> baked = WebMotionBaker::Elements::load(job);
    if (!baked) continue;  // not baked yet, or unreadable: looked for again next time
    const double w = job.width, h = job.height;
    for (const WebMotionBaker::Elements::Element& e : baked->elements) {
      if (!e.isText) continue;
      const std::optional<QRectF> rect = baked->rect(e.label, t, job.fps);
      if (!rect) continue;
      out.append(Mine{
          e.label,
          QorPixels::Box{rect->left() / w, rect->top() / h, rect->width() / w, rect->height() / h},
          e.fontSize * 0.7 / h});
    }
  }
  return out;
}

ReferenceVision::FrameReading readingOf(const QList<Mine>& mine, double t) {
  ReferenceVision::FrameReading reading;
  reading.seconds = t;
  for (const Mine& m : mine) {
    ReferenceVision::Text text;
    text.text = m.text;
    text.box = m.box;
    text.sizeRel = m.sizeRel;
    text.lines = 1;
    text.pinned = true;
    reading.texts.append(text);
  }
  reading.notes = kFromBakeBoxes;
  return reading;
}

QStringList typeNotes(const QList<ReferenceVision::Text>& reference, const QList<Mine>& mine) {
  QStringList notes;
  for (const ReferenceVision::Text& r : reference) {
    const QString rKey = key(r.text);
    const QString rLower = r.text.toLower();
    const Mine* match = nullptr;
    for (const Mine& m : mine) {
      const QString mKey = key(m.text);
      if (mKey == rKey || m.text.toLower().startsWith(rKey) || rLower.startsWith(mKey)) {
        match = &m;
        break;
      }
    }
    if (!match) {
      notes.append(QStringLiteral("type ") + quoted(Characters::first(r.text, kNamedChars)) +
                   QStringLiteral(" is missing from your frame"));
      continue;
    }
    const QString named = Characters::first(r.text, kJudgedChars);
    if (std::abs(match->sizeRel - r.sizeRel) > kSizeTolerance * r.sizeRel)
      notes.append(
          QStringLiteral("type ") + quoted(named) +
          QString::asprintf(": reference cap height %.1f%% of frame, yours %.1f%% \u2014 "
                            "make it ",
                            r.sizeRel * 100, match->sizeRel * 100) +
          (r.sizeRel > match->sizeRel ? QStringLiteral("bigger") : QStringLiteral("smaller")));
    const double dx = match->box.x - r.box.x;
    const double dy = (match->box.y + match->box.h / 2) - (r.box.y + r.box.h / 2);
    if (std::abs(dx) > kPlaceTolerance || std::abs(dy) > kPlaceTolerance)
      notes.append(QStringLiteral("type ") + quoted(named) +
                   QString::asprintf(": sits %.0f%% %s and %.0f%% %s of where the reference has it",
                                     std::abs(dx) * 100, dx > 0 ? "right" : "left",
                                     std::abs(dy) * 100, dy > 0 ? "low" : "high"));
  }
  // The narrower test: a reference text that merely begins with the user's
  // key does not make the user's text one of the reference's.
  for (const Mine& m : mine) {
    const QString mLower = m.text.toLower();
    const QString mKey = key(m.text);
    const bool known = std::any_of(reference.begin(), reference.end(), [&](const auto& r) {
      const QString rKey = key(r.text);
      return mKey == rKey || mLower.startsWith(rKey);
    });
    if (!known)
      notes.append(QStringLiteral("type ") + quoted(Characters::first(m.text, kNamedChars)) +
                   QStringLiteral(" is in your frame but not the reference's"));
  }
  return notes;
}

QString unreadNote(const QString& why) {
  return QStringLiteral("type: your frame could not be read (") +
         Characters::first(why.simplified(), kWhyChars) +
         QStringLiteral(") \u2014 its type was not compared with the reference's; compare again");
}

double countNear(const QList<QList<double>>& curve, double t) {
  double best = 0;
  double distance = INFINITY;
  for (const QList<double>& row : curve) {
    if (row.size() < 2) continue;
    const double d = std::abs(row[0] - t);
    if (d < distance) {
      distance = d;
      best = row[1];
    }
  }
  return best;
}

std::optional<QString> timingNote(double t, double reference, double yours) {
  const char* arriving = nullptr;
  if (reference >= kFewest && yours < kShare * reference)
    arriving = "late";
  else if (yours >= kFewest && reference < kShare * yours)
    arriving = "early";
  if (!arriving) return std::nullopt;
  return QString::asprintf(
      "timing at %.1fs: the reference has %.0f elements on screen, yours %.0f \u2014 you are "
      "arriving %s",
      t, reference, yours, arriving);
}

QCoro::Task<QStringList> notes(StudyTools::StoredStudy study, MotionClip clip, ProjectStore& store,
                               Services given, std::shared_ptr<CancelSignal> cancel,
                               std::shared_ptr<ReferenceSession> session) {
  const QPointer<ProjectStore> project(&store);
  const Services services = servicesInUse(std::move(given));
  Handover handover(session ? std::move(session) : std::make_shared<ReferenceSession>());
  QStringList out;

  const std::optional<ReferenceVision::FrameReading> settled =
      study.vision ? study.vision->settled() : std::nullopt;

  if (settled && !settled->texts.isEmpty()) {
    const double t = comparisonTime(settled->seconds, study.from, clip.spec.durationSeconds);
    const QSizeF canvas = canvasRatioRenderSize(store.state().ratio);
    QList<Mine> mine = bakedTexts(clip, canvas, t);
    std::optional<QString> unread;
    if (!mine.isEmpty()) {
      handover.set(readingOf(mine, t));
    } else {
      const double at = clip.timelineStart + t;
      QCoro::Task<FrameCapture::Rendered> rendering = rendered(services, project, at, kReadSide);
      FrameCapture::Rendered frame = co_await std::move(rendering);
      throwIfCancelled(cancel);
      try {
        QCoro::Task<ReferenceVision::Reading> reading =
            services.vision({ReferenceVision::Frame{at, frame.image}}, cancel.get());
        const ReferenceVision::Reading read = co_await std::move(reading);
        if (read.frames.isEmpty()) {
          unread = QStringLiteral("the vision reader read no frame");
        } else {
          handover.set(read.frames.last());
          for (const ReferenceVision::Text& text : read.frames.last().texts)
            mine.append(Mine{text.text, text.box, text.sizeRel});
        }
      } catch (...) {
        throwIfCancelled(cancel);
        unread = ReferenceVision::failureText(std::current_exception());
      }
      throwIfCancelled(cancel);
    }
    if (unread)
      out.append(unreadNote(*unread));
    else
      out += typeNotes(settled->texts, mine);
  }

  if (study.motion && study.motion->reliable && study.motion->countCurve.size() > 3) {
    for (const double t : timingTimes(clip.spec.durationSeconds)) {
      QCoro::Task<FrameCapture::Rendered> rendering =
          rendered(services, project, clip.timelineStart + t, kTimingSide);
      FrameCapture::Rendered frame = co_await std::move(rendering);
      throwIfCancelled(cancel);
      QCoro::Task<std::optional<double>> counting = countedElements(std::move(frame.image));
      const std::optional<double> yours = co_await std::move(counting);
      throwIfCancelled(cancel);
      if (!yours) continue;
      if (const auto note = timingNote(t, countNear(study.motion->countCurve, t), *yours))
        out.append(*note);
    }
  }
  co_return out;
}

}  // namespace MotionGrammar
