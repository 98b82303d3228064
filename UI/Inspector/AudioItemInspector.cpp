#include "UI/Inspector/AudioItemInspector.h"

#include "UI/Inspector/InspectorHeaders.h"

#include <QVBoxLayout>

AudioItemInspector::AudioItemInspector(InspectorEnvironment env, const AudioClip& item,
                                       QWidget* parent)
    : ClipInspector(parent), item_(item) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new InspectorHeader(env.ui, item.name, headerKind(item), this);
  column->addWidget(header_);
  column->addWidget(new InspectorPage(this), 1);
}

QString AudioItemInspector::headerKind(const AudioClip& item) {
  return QStringLiteral("audio · a") + QString::number(item.track + 1);
}

void AudioItemInspector::refresh(const InspectorRouting::Route& route) {
  if (!route.audio) return;
  item_ = *route.audio;
  header_->setTitle(item_.name);
  header_->setKind(headerKind(item_));
}
