#pragma once
// A library panel in a window, hosted as the app hosts it, over a store,
// an editor state and scripted neighbours: a picture search that answers
// the hits a test sets, no pause before searching, no Vavoz, thumbnails
// that are plain grey pictures.

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/MountWatch.h"
#include "support/TestSupport.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Library/LibraryHost.h"
#include "UI/Library/LibraryPanel.h"

#include <QFileInfo>
#include <QMutex>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace LibraryPanelFixture {

inline MediaAsset clip(const QString& path, double duration = 10) {
  MediaAsset a;
  a.name = QFileInfo(path).completeBaseName();
  a.url = QUrl::fromLocalFile(path);
  a.duration = duration;
  return a;
}

struct Script {
  QMutex mutex;
  QList<VisualSearch::Hit> hits;
  QStringList revealed;
  double playhead = 0;
  int warmed = 0;
  QList<MediaSources::File> files;
  QList<Vavoz::Asset> vavoz;  // the one drive "Shoot" answers these; none: not connected
  bool realThumbnails = false;
  std::atomic<int> scans{0};
  int notIndexedAsked = 0;
  int notIndexed = 0;
  MountWatch* mounts = nullptr;
  bool realVisualStatus = false;       // the picture index's own status line
  bool realModels = false;             // the models' own state (installed, missing)
  VisualIndex* visualIndex = nullptr;  // with realVisualStatus; none: the shared one
};

inline LibraryPanelState::Services stateServices(Script& script) {
  LibraryPanelState::Services s;
  if (script.realModels)
    s.modelsInstalled = VisualModels::isInstalled;
  else
    s.modelsInstalled = [] { return true; };
  auto answer = [&script](QString, int, int) {
    QMutexLocker lock(&script.mutex);
    return script.hits;
  };
  s.visualSearch = [answer](QString q, QList<QUrl>, int l, int p) { return answer(q, l, p); };
  s.sourceSearch = [answer](QString q, QList<MediaSource>, int l, int p) {
    return answer(q, l, p);
  };
  s.ensureIndexed = [](QList<MediaSource>) {};
  s.enqueueIndex = [](QList<QUrl>) {};
  s.vavozKey = [&script]() -> QCoro::Task<std::optional<QString>> {
    co_return script.vavoz.isEmpty() ? std::nullopt : std::optional(QStringLiteral("key"));
  };
  s.knownDrives = [] {
    return QList<Vavoz::Drive>{{QStringLiteral("d1"), QStringLiteral("Shoot")}};
  };
  s.mountPoint = [](Vavoz::Drive) { return std::optional<QString>(); };
  s.vavozSearch = [&script](QString, Vavoz::Drive,
                            int) -> QCoro::Task<Vavoz::Result<QList<Vavoz::Asset>>> {
    Vavoz::Result<QList<Vavoz::Asset>> r;
    r.value = script.vavoz;
    co_return r;
  };
  s.isPlaceholder = [](QString) { return false; };
  s.materialize = [](QString, double) -> QCoro::Task<bool> { co_return true; };
  s.scan = [&script](MediaSource) {
    ++script.scans;
    QMutexLocker lock(&script.mutex);
    return script.files;
  };
  s.importFile = [](QUrl) -> QCoro::Task<MediaScan::Report> { co_return MediaScan::Report{}; };
  s.capture = [](QString, QVariantMap) {};
  s.sleep = [](std::chrono::milliseconds, CancelFlag) -> QCoro::Task<void> { co_return; };
  s.playheadTime = [&script] { return script.playhead; };
  return s;
}

inline LibraryPanel::Services panelServices(Script& script) {
  LibraryPanel::Services s;
  s.vavozConnected = [] { return false; };
  s.reveal = [&script](QString path) { script.revealed.append(path); };
  s.pickFolder = [](QWidget*) { return std::optional<QString>(); };
  s.offers = [] { return QList<MediaSource>{}; };
  s.presentVavoz = [](QWidget*) {};
  s.visualIndex = script.visualIndex;
  s.visualStatus = script.realVisualStatus
                       ? LibraryPanel::defaultServices(nullptr, script.visualIndex).visualStatus
                       : [] { return LibraryTexts::VisualStatus{}; };
  s.notIndexed = [&script](QList<QUrl>) {
    ++script.notIndexedAsked;
    return script.notIndexed;
  };
  s.mounts = script.mounts;
  s.warm = [&script] { ++script.warmed; };
  if (script.realModels)
    s.modelsMissing = LibraryPanel::defaultServices(nullptr, script.visualIndex).modelsMissing;
  if (script.realThumbnails)
    s.grab = LibraryThumbs::stillFrameGrab();
  else
    s.grab = [](QString, double, bool) {
      QImage image(32, 18, QImage::Format_RGBA8888);
      image.fill(QColor(90, 90, 90));
      return std::optional(image);
    };
  s.closeOnClickAway = false;
  return s;
}

struct Fixture : ::testing::Test {
  ProjectStore store;
  std::unique_ptr<EditorUIState> ui = std::make_unique<EditorUIState>();
  Script script;
  QWidget window;
  ColumnSlot* slot = new ColumnSlot(QStringLiteral("librarySlot"), &window);
  std::unique_ptr<LibraryHost> host;

  void SetUp() override {
    ui->setIsLibraryOpen(false);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slot);
    window.resize(480, 720);
    host = std::make_unique<LibraryHost>(
        *slot, store, *ui, [this] { return stateServices(script); },
        [this] { return panelServices(script); });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void TearDown() override {
    host.reset();
    slot->setContent(nullptr);
    ui->setIsLibraryOpen(false);
    // A preview's player may leave background work (sound mixes, decoders):
    // it ends before the next test or the process does.
    QTest::qWait(200);
    QThreadPool::globalInstance()->waitForDone(TestSupport::hangGuardMs());
    LibraryThumbs::pool().waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  LibraryPanel* open() {
    ui->setIsLibraryOpen(true);
    QCoreApplication::processEvents();
    return host->panel();
  }
  void addClips(const QList<MediaAsset>& assets) {
    store.mutate([&](ProjectState& s) { s.library.append(assets); });
  }
};

}  // namespace LibraryPanelFixture
