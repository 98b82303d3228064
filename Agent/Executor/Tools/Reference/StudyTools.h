#pragma once
// The shot-study tools. "study_reference_shot" frame-steps one shot of a
// reference (the stretch between "fromSeconds" and "toSeconds"; the file
// through ReferenceResolution, its fallbacks on): the pixel study alone,
// then the vision reading of six sampled frames and the motion trace at 15
// frames a second at the same time. The whole study is kept in the
// session's store (ReferenceSession) under a short id ("study-" and 6 lowercase hex digits),
// and the answer is the contact sheet with a text carrying the
// measurements and two read-outs (visionSummary, grammars) as JSON. The
// other study tools reach a study through that id and only read it; only
// the study tool writes the store.
//
// The store holds the kCapacity most recent studies (the oldest is dropped
// first) and never reuses an id it holds: a drawn id already present is
// drawn again. It lives in memory with the executor's session and is
// dropped when another project is opened; nothing is written to disk.
//
// A stopped call stores nothing. A reader that fails leaves its part out of
// the study; the answer names why the vision reading is missing.
//
// Thread contract: main thread, the store included (no lock); the pixel
// study, the frame sampling and the motion trace run on workers.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Recreation/VisionReader.h"
#include "Agent/Recreation/VisionReaderRecords.h"
#include "Engine/Recreation/MotionTraceRecords.h"
#include "Engine/Recreation/PixelStudy.h"
#include "Platform/Cancel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace StudyTools {

void registerTools(ToolBodies::Table& table);  // "study_reference_shot"

inline const QString kBoundsError = QStringLiteral("fromSeconds and toSeconds (after it) required");
inline const QString kSteppingStage = QStringLiteral("Frame-stepping the shot");
inline const QString kReadingStage = QStringLiteral("Reading the type and pictures");
inline constexpr double kTraceFps = 15.0;
inline constexpr int kVisionFrames = 6;

// One studied shot. Complete before it enters the store; never changed there.
struct StoredStudy {
  QString id;
  QString referencePath;  // the local file the study was made from
  double from = 0;        // the shot, seconds in the reference
  double to = 0;
  ReferenceShotStudy::Study study;
  std::optional<ReferenceVision::Reading> vision;     // absent: not asked, or it failed
  std::optional<ReferenceMotionTrace::Trace> motion;  // absent: not asked, or it failed
};

// Where ids come from (ReferenceSeams::studyIds): empty, "study-" + 6
// lowercase hex digits of a new UUID.
using IdSource = std::function<QString()>;

// The studies of one session, most recent last. Copies handed out share
// their data with the stored record (Qt's implicit sharing), so they are
// cheap and stay valid after the store drops the study.
class StudyStore {
 public:
  static constexpr qsizetype kCapacity = 50;

  // The study stored under exactly `id`; nothing for an unknown id.
  std::optional<StoredStudy> find(const QString& id) const;
  // The most recently stored study; nothing when the store is empty.
  std::optional<StoredStudy> latest() const;
  // Stores `study` under a new id drawn from `ids` (its own `id` is
  // ignored) and returns that id; beyond kCapacity the oldest study is
  // dropped.
  QString add(StoredStudy study, const IdSource& ids = {});
  qsizetype size() const;
  void clear();

 private:
  QList<StoredStudy> studies_;  // oldest first
};

// What a study is made with (ReferenceSeams::studyReaders). Tests replace
// parts; an empty member is the real one. `pixels` and `motion` run on a worker; `vision` on the
// main thread.
struct Readers {
  using PixelStudy = std::function<ReferenceShotStudy::Study(const QString& path, double from,
                                                             double to, int count)>;
  using VisionReader = std::function<QCoro::Task<ReferenceVision::Reading>(
      QList<ReferenceVision::Frame> frames, CancelSignal* cancel)>;
  using MotionTracer = std::function<ReferenceMotionTrace::Trace(
      const QString& path, double from, double to, double fps, const CancelFlag& cancel)>;
  PixelStudy pixels;
  VisionReader vision;
  MotionTracer motion;
};

// The vision summary lines of a reading: type, shapes, pictures of its
// settled frame, then its background (and grammars); none without a
// settled frame.
QStringList visionSummary(const std::optional<ReferenceVision::Reading>& reading);

// The grammar object of a study: "lineart", "type", "layout", "lift",
// "background", "motion" when the reading has a settled frame; else
// "lineart", "type" ("unread") and "motion". Every value a string.
QJsonObject grammars(const StoredStudy& study);

}  // namespace StudyTools
