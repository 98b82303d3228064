#include "CanvasShotScene.h"

#include "Engine/Playback/PlaybackController.h"

#include "support/TestSupport.h"

#include <QDir>

CanvasShotScene::CanvasShotScene(Engine kind)
    : defaults_(root_.path() + QStringLiteral("/defaults.conf")),
      ui_(defaults_, ShortcutPreset::qor) {
  switch (kind) {
    case Engine::ticking:
      ownEngine_ = std::make_unique<PreviewEngine>();
      engine_ = ownEngine_.get();
      break;
    case Engine::manual:
      ownEngine_ = std::make_unique<PreviewEngine>(PreviewEngine::Options{.renderThread = false});
      engine_ = ownEngine_.get();
      break;
    case Engine::playback:
      playback_ = std::make_unique<PlaybackController>();
      engine_ = &playback_->engine();
      break;
  }
}

CanvasShotScene::~CanvasShotScene() = default;

void CanvasShotScene::show(const ProjectState& doc, double seconds) {
  store_.load(doc);
  engine_->update(store_.state());
  engine_->clock().pin(seconds);
}

QString CanvasShotScene::footage(const QString& fileName, const QString& source,
                                 const QStringList& codec) {
  const QString path = QDir(TestSupport::sandboxRoot()).filePath(fileName);
  return TestSupport::runFfmpeg(QStringList{"-f", "lavfi", "-i", source} + codec +
                                QStringList{path})
             ? path
             : QString();
}
