#include "UI/Inspector/CameraCard.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Engine/Effects/CameraLogCurves.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Inspector/CameraSiblingsRow.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorDropdown.h"
#include "UI/Inspector/VideoCardServices.h"

#include <QLabel>
#include <QVBoxLayout>

CameraCard::CameraCard(InspectorEnvironment env, const VideoClip& clip, QWidget* parent)
    : QWidget(parent), env_(env), clip_(clip) {
  setObjectName(QStringLiteral("cameraCard"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(13);
  title_ = new CardTitle(QStringLiteral("camera"), std::nullopt, this);
  rows->addWidget(title_);
  dropdown_ = new QorDropdown(std::nullopt, kAsShot, logNames(), this);
  dropdown_->setObjectName(QStringLiteral("cameraInput"));
  connect(dropdown_, &QorDropdown::selected, this, [this](std::optional<QString> name) {
    setInput(name ? CameraLogCurves::named(*name) : std::nullopt);
  });
  rows->addWidget(dropdown_);
  offer_ = new PunchIn(QString(), this);
  offer_->setObjectName(QStringLiteral("cameraConvert"));
  connect(offer_, &QAbstractButton::clicked, this, [this] {
    if (info_ && info_->suggestedLog) setInput(info_->suggestedLog);
  });
  rows->addWidget(offer_);
  // 10.5 pt in the design; Qt sizes fonts in whole pixels.
  evidence_ = new WrapLabel(QString(), QorFont::make(QorFont::Design::standard, 11, QFont::Normal),
                            QorColors::fg45, this);
  evidence_->setObjectName(QStringLiteral("cameraEvidence"));
  rows->addWidget(evidence_);
  siblings_ = new CameraSiblingsRow(env_, clip_, CameraSiblingsRow::What::input, this);
  rows->addWidget(siblings_);
  showState();
}

QLabel* CameraCard::evidence() const { return evidence_; }

QStringList CameraCard::logNames() {
  QStringList names;
  for (CameraLog log : CameraLogCurves::kAll) names.append(CameraLogCurves::displayName(log));
  return names;
}

QString CameraCard::offerText(CameraLog log) {
  return QStringLiteral("Reads as ") + CameraLogCurves::displayName(log) +
         QStringLiteral(" \u2014 convert");
}

GradeSettings CameraCard::currentGrade() const {
  const ProjectState& s = env_.store.state();
  const int i = cardClipIndex(s, clip_.id);
  return i < 0 ? clip_.primaryGrade() : s.clips.at(i).primaryGrade();
}

void CameraCard::setClip(const VideoClip& clip) {
  const bool sameSource = clip.id == clip_.id && clip.sourceURL == clip_.sourceURL;
  clip_ = clip;
  siblings_->setClip(clip_);
  if (!sameSource) {
    // Another clip or file: the answer shown was about something else.
    ++generation_;
    info_.reset();
    infoFor_.reset();
    if (active_) detect();
  }
  showState();
}

void CameraCard::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  siblings_->setActive(active);
  if (active_) {
    if (!info_) detect();
    return;
  }
  // Leaving the screen cancels the detection in flight; a stored answer stays.
  ++generation_;
  if (!info_) infoFor_.reset();
}

void CameraCard::detect() {
  const quint64 generation = ++generation_;
  infoFor_ = std::make_pair(clip_.id, clip_.sourceURL);
  detectTask(QPointer<CameraCard>(this), generation, clip_.id, clip_.sourceURL);
}

QCoro::Task<> CameraCard::detectTask(QPointer<CameraCard> self, quint64 generation, QUuid clipID,
                                     QUrl url) {
  QCoro::Task<CameraInfo> detecting = self->env_.cards->cameraInfo(cardMediaPath(url));
  CameraInfo info = co_await std::move(detecting);
  // Only the answer for the clip and file still shown is kept.
  if (!self || self->generation_ != generation) co_return;
  if (self->clip_.id != clipID || self->clip_.sourceURL != url) co_return;
  self->info_ = std::move(info);
  self->showState();
  emit self->detected();
}

void CameraCard::showState() {
  const GradeSettings grade = currentGrade();
  title_->setBadge(info_ ? std::optional<QString>(info_->displayName) : std::nullopt);
  dropdown_->setSelection(grade.input
                              ? std::optional<QString>(CameraLogCurves::displayName(*grade.input))
                              : std::nullopt);
  const bool offered = info_ && info_->suggestedLog && !grade.input;
  if (offered) offer_->setText(offerText(*info_->suggestedLog));
  offer_->setVisible(offered);
  const bool hasEvidence = info_ && !info_->evidence.isEmpty();
  evidence_->setWrapped(hasEvidence ? info_->evidence : QString());
  evidence_->setVisible(hasEvidence);
}

void CameraCard::setInput(std::optional<CameraLog> log) {
  const QUuid id = clip_.id;
  if (cardClipIndex(env_.store.state(), id) >= 0) {
    env_.store.mutate([id, log](ProjectState& s) {
      const int i = cardClipIndex(s, id);
      if (i < 0) return;
      GradeSettings g = s.clips.at(i).primaryGrade();
      g.input = log;
      s.clips[i].setPrimaryGrade(g);
    });
  }
  // A clip that is gone records nothing; the preview is refreshed anyway.
  env_.playbackRefresh();
  const int i = cardClipIndex(env_.store.state(), id);
  if (i >= 0) clip_ = env_.store.state().clips.at(i);
  siblings_->setClip(clip_);
  showState();
}
