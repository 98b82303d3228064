#include "UI/Inspector/AudioItemInspector.h"

#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Inspector/EnhanceVoiceRow.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/VideoCardServices.h"

#include <QVBoxLayout>

AudioItemInspector::AudioItemInspector(InspectorEnvironment env, const AudioClip& item,
                                       QWidget* parent)
    : ClipInspector(parent), env_(env), item_(item) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new InspectorHeader(env.ui, item.name, headerKind(item), this);
  column->addWidget(header_);
  auto* page = new InspectorPage(this);
  column->addWidget(page, 1);
  cards_ = SoundCards::make(volumeBinding(), fadeBinding(&AudioClip::fadeIn),
                            fadeBinding(&AudioClip::fadeOut), item_.isMuted);
  connect(cards_.mute, &QAbstractButton::clicked, this,
          [this] { EditorOps::toggleMute(item_.id, env_.store); });
  page->addCard(cards_.level);
  page->addCard(cards_.fades);
  // The enhance card, where the services carry the enhancement store.
  if (EnhanceTakes* takes = env_.cards->enhanceTakes) {
    auto* enhance = new InspectorCard;
    enhance->addRow(new CardTitle(QStringLiteral("enhance")));
    enhance_ = new EnhanceVoiceRow(*takes, item_.id);
    enhance->addRow(enhance_);
    page->addCard(enhance);
  }
}

QString AudioItemInspector::headerKind(const AudioClip& item) {
  return QStringLiteral("audio · a") + QString::number(item.track + 1);
}

QorSliderBinding AudioItemInspector::volumeBinding() const {
  return QorSliderBinding::audioField(env_.store, item_.id, &AudioClip::volume, 1.0);
}

QorSliderBinding AudioItemInspector::fadeBinding(double AudioClip::*field) const {
  return QorSliderBinding::audioField(env_.store, item_.id, field, 0.0);
}

void AudioItemInspector::showItem() {
  header_->setTitle(item_.name);
  header_->setKind(headerKind(item_));
  cards_.show(volumeBinding(), fadeBinding(&AudioClip::fadeIn), fadeBinding(&AudioClip::fadeOut),
              item_.isMuted);
  if (enhance_) enhance_->setClipID(item_.id);
}

void AudioItemInspector::refresh(const InspectorRouting::Route& route) {
  if (!route.audio) return;
  item_ = *route.audio;
  showItem();
}
