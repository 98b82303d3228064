#pragma once
// A library panel state over a store, an editor state and scripted
// services: a manual clock for the debounce, a counting picture search,
// Vavoz drives that answer from a table, and a library-only import that
// adds the file as one step.

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/LibraryPanelState.h"
#include "Engine/Project/ProjectStore.h"
#include "support/RecordBuilders.h"

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

namespace LibraryPanelFixtures {

// Time that moves only when a test says so.
class ManualClock : public QObject {
  Q_OBJECT
 public:
  qint64 now = 0;  // ms
  void advance(qint64 ms) {
    now += ms;
    emit advanced();
  }
 signals:
  void advanced();
};

// A point a fake service waits at until the test opens it.
class Gate : public QObject {
  Q_OBJECT
 public:
  bool open = false;
  void release() {
    open = true;
    emit opened();
  }
 signals:
  void opened();
};

inline MediaAsset asset(const QString& path, bool video = true, bool audio = true,
                        bool image = false, double duration = 10) {
  MediaAsset a = RecordBuilders::mediaAsset(QUrl::fromLocalFile(path), duration, video, audio,
                                            QFileInfo(path).completeBaseName());
  a.isImage = image;
  return a;
}

// What the scripted services saw.
struct Script {
  ManualClock clock;
  Gate vavozGate;  // the first Vavoz request waits here when `holdVavoz`
  bool holdVavoz = false;
  std::atomic<int> localSearches{0};
  std::atomic<int> lastLimit{0}, lastPerFile{0};
  QMutex mutex;  // guards the two lists below (searches run on the pool)
  QList<VisualSearch::Hit> localHits;
  QStringList queries;
  QStringList drivesAsked;
  QHash<QString, QList<Vavoz::Asset>> vavozAnswers;  // by drive name; missing: a failure
  QHash<QString, QString> mounts;                    // drive name → mount point
  bool connected = true;
  bool materializes = true;
  QList<QPair<QString, QVariantMap>> events;
  QList<QList<QUrl>> enqueued;
  QHash<QString, MediaAsset> importable;  // path → the asset an import adds
  double playhead = 0;
};

inline LibraryPanelState::Services services(Script& script, ProjectStore& store) {
  LibraryPanelState::Services s;
  s.modelsInstalled = [] { return true; };
  auto local = [&script](QString q, int limit, int perFile) {
    ++script.localSearches;
    script.lastLimit = limit;
    script.lastPerFile = perFile;
    QMutexLocker lock(&script.mutex);
    script.queries.append(q);
    return script.localHits;
  };
  s.visualSearch = [local](QString q, QList<QUrl>, int limit, int perFile) {
    return local(q, limit, perFile);
  };
  s.sourceSearch = [local](QString q, QList<MediaSource>, int limit, int perFile) {
    return local(q, limit, perFile);
  };
  s.ensureIndexed = [](QList<MediaSource>) {};
  s.enqueueIndex = [&script](QList<QUrl> urls) { script.enqueued.append(urls); };
  s.vavozKey = [&script]() -> QCoro::Task<std::optional<QString>> {
    co_return script.connected ? std::optional(QStringLiteral("key")) : std::nullopt;
  };
  s.knownDrives = [] {
    QList<Vavoz::Drive> drives;
    for (int i = 1; i <= 5; ++i)
      drives.append({QStringLiteral("d%1").arg(i), QStringLiteral("Drive %1").arg(i)});
    return drives;
  };
  s.mountPoint = [&script](Vavoz::Drive d) -> std::optional<QString> {
    if (!script.mounts.contains(d.name)) return std::nullopt;
    return script.mounts.value(d.name);
  };
  s.vavozSearch = [&script](QString, Vavoz::Drive d,
                            int limit) -> QCoro::Task<Vavoz::Result<QList<Vavoz::Asset>>> {
    EXPECT_EQ(limit, LibraryPanelState::kVavozPerDrive);
    script.drivesAsked.append(d.name);
    if (script.holdVavoz && !script.vavozGate.open)
      co_await qCoro(&script.vavozGate, &Gate::opened);
    Vavoz::Result<QList<Vavoz::Asset>> r;
    if (script.vavozAnswers.contains(d.name))
      r.value = script.vavozAnswers.value(d.name);
    else
      r.failure = Vavoz::Failure{Vavoz::Failure::Kind::network, 0, QStringLiteral("down")};
    co_return r;
  };
  s.isPlaceholder = [](QString) { return false; };
  s.materialize = [&script](QString, double timeout) -> QCoro::Task<bool> {
    EXPECT_EQ(timeout, 120);
    co_return script.materializes;
  };
  s.scan = [](MediaSource) { return QList<MediaSources::File>{}; };
  s.importFile = [&script, &store](QUrl url) -> QCoro::Task<MediaScan::Report> {
    MediaScan::Report report;
    if (script.importable.contains(url.path())) {
      const MediaAsset a = script.importable.value(url.path());
      store.mutate([&](ProjectState& st) { st.library.append(a); });
      report.imported = 1;
    }
    co_return report;
  };
  s.capture = [&script](QString e, QVariantMap p) { script.events.append({e, p}); };
  s.sleep = [&script](std::chrono::milliseconds ms, CancelFlag cancel) -> QCoro::Task<void> {
    const qint64 until = script.clock.now + ms.count();
    while (script.clock.now < until && !cancel.isCancelled())
      co_await qCoro(&script.clock, &ManualClock::advanced);
  };
  s.playheadTime = [&script] { return script.playhead; };
  return s;
}

// The store, editor state, script and panel state of one test.
struct Panel {
  ProjectStore store;
  EditorUIState ui;
  Script script;
  std::unique_ptr<LibraryPanelState> state;
  Panel() {
    state = std::make_unique<LibraryPanelState>(store, ui, services(script, store), false);
  }
};

}  // namespace LibraryPanelFixtures
