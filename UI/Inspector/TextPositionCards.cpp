#include "UI/Inspector/TextPositionCards.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Subject/SubjectFootage.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "Platform/NotificationHub.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/TextClipInspector.h"

#include <cmath>

namespace {

QorSliderRow::Options slider(const QString& label, double lower, double upper,
                             const QString& format, double neutral) {
  QorSliderRow::Options o;
  o.label = label;
  o.lower = lower;
  o.upper = upper;
  o.format = format;
  o.neutral = neutral;
  return o;
}

}  // namespace

TextFocusCard::TextFocusCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("focus"), parent) {
  blur_ = new QorSliderRow(slider(QStringLiteral("blur"), 0, 40, QStringLiteral("%.0f"), 0),
                           inspector.layerBinding(&MotionLayer::blur));
  addRow(blur_);
  refresh();
}

void TextFocusCard::refresh() {
  const MotionLayer* l = inspector_.layer();
  const bool soft = l && l->blur > kSoftAbove;
  title()->setBadge(soft ? std::optional<QString>(QStringLiteral("soft")) : std::nullopt);
  blur_->update();
}

TextPositionCard::TextPositionCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("position"), parent) {
  x_ = new QorSliderRow(slider(QStringLiteral("horizontal"), 0, 1, QStringLiteral("%.2f"), 0.5),
                        inspector.layerBinding(&MotionLayer::x));
  addRow(x_);
  y_ = new QorSliderRow(slider(QStringLiteral("vertical"), 0, 1, QStringLiteral("%.2f"), 0.82),
                        inspector.layerBinding(&MotionLayer::y));
  addRow(y_);
  behind_ = new QorToggleRow(QStringLiteral("Behind the person"), false);
  connect(behind_, &QAbstractButton::clicked, this, [this] { inspector_.toggleBehindPerson(); });
  addRow(behind_);
  matteNote_ = new WrapLabel(QString(), QorFont::qorCaption(), QorColors::fg45);
  matteNote_->setObjectName(QStringLiteral("behindMatteNote"));
  addRow(matteNote_);
  NotificationHub::shared().addObserver(QString::fromLatin1(SubjectMaskCache::kMattesChanged), this,
                                        [this](const QVariant&) { showMatteNote(); });
  refresh();
}

void TextPositionCard::refresh() {
  const MotionClip* clip = inspector_.current();
  behind_->setOn(clip && clip->behindSubject.has_value());
  x_->update();
  y_->update();
  showMatteNote();
}

void TextPositionCard::showMatteNote() {
  const MotionClip* clip = inspector_.current();
  QString text;
  if (clip && clip->behindSubject && clip->behindSubject->kind != SubjectMaskMode::Kind::tracked) {
    // The footage under the clip together, each clip weighted by its source length.
    bool baking = false;
    bool found = false;
    double done = 0;
    double length = 0;
    const QList<VideoClip> under = SubjectFootage::footageUnder(inspector_.store().state(), *clip);
    for (const VideoClip& v : under) {
      const SubjectMaskCache::BakeStatus s = SubjectMaskCache::shared().bakeStatus(
          v.sourceURL, v.sourceStart, v.sourceStart + v.sourceDuration, *clip->behindSubject);
      baking = baking || s.baking;
      found = found || s.subjectFound;
      const double w = std::max(v.sourceDuration, 0.0);
      done += s.done * w;
      length += w;
    }
    const double fraction = length > 0 ? done / length : (under.isEmpty() ? 0 : 1);
    if (baking)
      text = QStringLiteral("finding the person\u2026 ") +
             QString::number(int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100))) + u'%';
    else if (!under.isEmpty() && !found && fraction > SubjectMaskCache::kBaked)
      text = QStringLiteral("no person found");
  }
  matteNote_->setWrapped(text);
  matteNote_->setVisible(!text.isEmpty());
}

TextTimingCard::TextTimingCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("timing"), parent) {
  duration_ =
      new QorSliderRow(slider(QStringLiteral("duration"), 0.5, 30, QStringLiteral("%.1fs"), 5),
                       inspector.durationBinding());
  addRow(duration_);
}

void TextTimingCard::refresh() { duration_->update(); }
