#include "Engine/StyleReference/TypeSpecimens.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cmath>

namespace StyleReference {

namespace {

constexpr double kLeastSpecimenHeight = 0.02;
constexpr double kFitBelow = 0.6;
constexpr double kFitAbove = 1.6;
constexpr int kNameTries = 16;

// A name whose files do not exist yet (a name drawn in the same
// millisecond with the same suffix is drawn again).
QString freshSpecimenName(const QString& role, int index) {
  const QString folder = FontMatch::specimensDirectory() + u'/';
  QString name;
  for (int tries = 0; tries < kNameTries; ++tries) {
    name = specimenName(role, index);
    if (!QFileInfo::exists(folder + name + QStringLiteral(".png")) &&
        !QFileInfo::exists(folder + name + QStringLiteral("-ink.png")))
      break;
  }
  return name;
}

}  // namespace

FontRanker catalogueRanker() {
  return [](FontMatch::Mask mask, QString text, int weightClass,
            bool isTitle) -> QCoro::Task<QList<FontMatch::Candidate>> {
    QList<FontMatch::Candidate> ranked = co_await FontMatch::rank(
        std::move(mask), std::move(text), weightClass, isTitle, {}, kFontMatches);
    co_return ranked;
  };
}

QString specimenName(const QString& role, int index) {
  const quint32 suffix = QRandomGenerator::global()->bounded(0x10000u);
  return QString::number(QDateTime::currentMSecsSinceEpoch()) + u'-' + role + u'-' +
         QString::number(index) + u'-' + QStringLiteral("%1").arg(suffix, 4, 16, QLatin1Char('0'));
}

const SpecimenEntry* specimenEntry(const TextSystem& system, const SpecimenTable& table) {
  const SpecimenEntry* best = nullptr;
  for (const SpecimenEntry* e : nearBands(table, int(std::round(10 * system.y)))) {
    const double h = e->box.height();
    if (!(h > kFitBelow * system.heightFrac && h < kFitAbove * system.heightFrac)) continue;
    if (!best || e->score > best->score) best = e;
  }
  return best;
}

QCoro::Task<QList<TextSystem>> addSpecimens(QList<TextSystem> systems, SpecimenTable table,
                                            FullFrameSource fullFrame, FontRanker ranker) {
  int ranked = 0;
  for (qsizetype i = 0; i < systems.size() && ranked < kRankedSystems; ++i) {
    TextSystem& system = systems[i];
    if (system.role == QLatin1String("screenContent") || system.heightFrac < kLeastSpecimenHeight)
      continue;
    const SpecimenEntry* entry = specimenEntry(system, table);
    if (!entry) continue;
    QImage frame;
    if (fullFrame) {
      QCoro::Task<QImage> grabbing = fullFrame(entry->time);
      frame = co_await grabbing;
    }
    if (frame.isNull()) frame = entry->image;
    const QRect grown = FontMatch::grownRect(entry->box, frame.size());
    const QImage crop = grown.isEmpty() ? QImage() : frame.copy(grown);
    if (crop.isNull()) continue;
    const std::optional<FontMatch::Mask> mask = FontMatch::inkMask(crop, system.colorHex);
    if (!mask) continue;
    const QString name = freshSpecimenName(system.role, int(i));
    system.specimenPath = FontMatch::saveSpecimen(frame, entry->box, name);
    FontMatch::saveMask(*mask, name);
    const bool isTitle = system.role == QLatin1String("title") || system.uppercase;
    if (ranker) {
      QCoro::Task<QList<FontMatch::Candidate>> ranking =
          ranker(*mask, entry->string, int(system.weightClass), isTitle);
      const QList<FontMatch::Candidate> matches = co_await ranking;
      if (!matches.isEmpty()) system.fontMatches = matches;
    }
    ++ranked;
  }
  co_return systems;
}

}  // namespace StyleReference
