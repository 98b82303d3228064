#include "Agent/Executor/Tools/MotionGrammar.h"

#include "Engine/Project/ProjectStore.h"

namespace MotionGrammar {

void setServices(Services) {}

QCoro::Task<QStringList> notes(StudyTools::StoredStudy, MotionClip, ProjectStore&, Services,
                               std::shared_ptr<CancelSignal>) {
  co_return QStringList{};
}

std::optional<ReferenceVision::FrameReading>& lastRead() {
  static std::optional<ReferenceVision::FrameReading> slot;
  return slot;
}

std::optional<ReferenceVision::FrameReading>& lastReadForReport() {
  static std::optional<ReferenceVision::FrameReading> slot;
  return slot;
}

QString key(const QString&) { return {}; }
double comparisonTime(double, double, double) { return 0; }
QList<double> timingTimes(double) { return {}; }
QList<Mine> bakedTexts(const MotionClip&, QSizeF, double) { return {}; }
ReferenceVision::FrameReading readingOf(const QList<Mine>&, double) { return {}; }
QStringList typeNotes(const QList<ReferenceVision::Text>&, const QList<Mine>&) { return {}; }
QString unreadNote(const QString&) { return {}; }
double countNear(const QList<QList<double>>&, double) { return 0; }
std::optional<QString> timingNote(double, double, double) { return std::nullopt; }

}  // namespace MotionGrammar
