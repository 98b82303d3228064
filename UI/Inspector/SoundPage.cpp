#include "UI/Inspector/SoundPage.h"

#include "Engine/Takes/TakeStores.h"
#include "UI/Inspector/EnhanceVoiceRow.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/VideoCardServices.h"
#include "UI/Inspector/VideoClipInspector.h"

#include <algorithm>

QString SoundCards::secondsText(double seconds) {
  const double shown = std::isnan(seconds) ? 0 : std::clamp(seconds, -1e9, 1e9);
  return QString::asprintf("%.1fs", shown);
}

SoundCards SoundCards::make(QorSliderBinding volume, QorSliderBinding fadeIn,
                            QorSliderBinding fadeOut, bool muted) {
  SoundCards c;
  c.level = new InspectorCard;
  c.level->setObjectName(QStringLiteral("levelCard"));
  c.level->addRow(new CardTitle(QStringLiteral("level")));
  QorSliderRow::Options vo;
  vo.label = QStringLiteral("volume");
  vo.format = QStringLiteral("%.0f%%");
  vo.neutral = 1;
  vo.display = &QorSliderRow::percentText;
  c.volume = new QorSliderRow(vo, std::move(volume));
  c.volume->setObjectName(QStringLiteral("volume"));
  c.level->addRow(c.volume);
  c.mute = new QorToggleRow(QStringLiteral("Mute"), muted);
  c.mute->setObjectName(QStringLiteral("mute"));
  c.level->addRow(c.mute);

  c.fades = new InspectorCard;
  c.fades->setObjectName(QStringLiteral("fadesCard"));
  c.fades->addRow(new CardTitle(QStringLiteral("fades")));
  QorSliderRow::Options fo;
  fo.lower = 0;
  fo.upper = 4;
  fo.format = QStringLiteral("%.1fs");
  fo.neutral = 0;
  fo.display = &SoundCards::secondsText;
  fo.label = QStringLiteral("fade in");
  c.fadeIn = new QorSliderRow(fo, std::move(fadeIn));
  c.fadeIn->setObjectName(QStringLiteral("fadeIn"));
  c.fades->addRow(c.fadeIn);
  fo.label = QStringLiteral("fade out");
  c.fadeOut = new QorSliderRow(fo, std::move(fadeOut));
  c.fadeOut->setObjectName(QStringLiteral("fadeOut"));
  c.fades->addRow(c.fadeOut);
  c.volume->setDisabled(muted);
  return c;
}

void SoundCards::show(QorSliderBinding volumeBinding, QorSliderBinding in, QorSliderBinding out,
                      bool muted) {
  volume->setBinding(std::move(volumeBinding));
  volume->setDisabled(muted);
  mute->setOn(muted);
  fadeIn->setBinding(std::move(in));
  fadeOut->setBinding(std::move(out));
  for (QorSliderRow* row : {volume, fadeIn, fadeOut}) row->update();
}

SoundPage::SoundPage(VideoClipInspector& owner, InspectorEnvironment env, QWidget* parent)
    : InspectorPage(parent), owner_(owner) {
  setObjectName(QStringLiteral("soundPage"));
  cards_ = SoundCards::make(
      owner_.volumeBinding(), owner_.fadeBinding(&VideoClip::fadeIn, &AudioClip::fadeIn),
      owner_.fadeBinding(&VideoClip::fadeOut, &AudioClip::fadeOut), owner_.isSoundMuted());
  connect(cards_.mute, &QAbstractButton::clicked, this, [this] { owner_.toggleMute(); });
  addCard(cards_.level);
  addCard(cards_.fades);

  // The enhance card, where the services carry the enhancement store.
  enhance_ = new InspectorCard;
  enhance_->setObjectName(QStringLiteral("enhanceCard"));
  enhance_->addRow(new CardTitle(QStringLiteral("enhance")));
  const auto audio = owner_.linkedAudio();
  if (EnhanceTakes* takes = env.cards->enhanceTakes) {
    enhanceRow_ = new EnhanceVoiceRow(*takes, audio ? audio->id : QUuid());
    enhance_->addRow(enhanceRow_);
  }
  addCard(enhance_);

  routing_ = new InspectorCard;
  routing_->setObjectName(QStringLiteral("routingCard"));
  routing_->addRow(new CardTitle(QStringLiteral("routing")));
  unlink_ = new ActionRow(QStringLiteral("Unlink audio"), InspectorGlyphs::Symbol::scissors);
  unlink_->setObjectName(QStringLiteral("unlinkAudio"));
  connect(unlink_, &QAbstractButton::clicked, this, [this] { owner_.unlinkAudio(); });
  routing_->addRow(unlink_);
  separate_ = new ActionRow(QStringLiteral("Separate audio to A1"),
                            InspectorGlyphs::Symbol::waveformBadgeMinus);
  separate_->setObjectName(QStringLiteral("separateAudio"));
  connect(separate_, &QAbstractButton::clicked, this, [this] { owner_.separateAudio(); });
  routing_->addRow(separate_);
  addCard(routing_);
  showClip();
}

void SoundPage::showClip() {
  const auto audio = owner_.linkedAudio();
  const bool muted = owner_.isSoundMuted();
  cards_.show(owner_.volumeBinding(), owner_.fadeBinding(&VideoClip::fadeIn, &AudioClip::fadeIn),
              owner_.fadeBinding(&VideoClip::fadeOut, &AudioClip::fadeOut), muted);
  enhance_->setVisible(audio.has_value() && enhanceRow_);
  if (audio && enhanceRow_) enhanceRow_->setClipID(audio->id);
  unlink_->setVisible(audio.has_value());
  separate_->setVisible(!audio);
  separate_->setEnabled(!owner_.clip().isMuted);
}

QList<InspectorCard*> SoundPage::shownCards() const {
  QList<InspectorCard*> shown;
  for (InspectorCard* c : {cards_.level, cards_.fades, enhance_, routing_})
    if (!c->isHidden()) shown.append(c);
  return shown;
}
