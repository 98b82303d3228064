#pragma once
// What an idle editor hands back: the heap's free pages. Freed memory stays
// in the allocator's arenas until it is trimmed; opening a project, its
// background work (filmstrips, waveforms, warm-ups) and every edit leave
// such pages behind.
//
// When: kSettle seconds after the home first appears and after a project
// finishes loading, then at every check (every kCheck seconds) that finds
// no input for kCheck seconds, no playback running, no export, and the
// heap's free bytes grown by kWorthBytes or more since their lowest figure
// after the last release (trimmed pages still count as free there, so the
// figure itself says nothing). Nothing the user sees changes: freed pages
// only go back to the system, and nothing runs while the user works.
//
// With the environment variable "QOR_MEMORY_LOG" set to 1, the milestones
// and each release are logged ("memory: ..."), the home's first paint too:
// the idle-memory benchmark reads them to know the home and the project are
// there, and times the start to the first paint.
//
// Thread contract: main thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class Exporter;
class PlaybackController;
class ProjectStore;
class QWidget;

class IdleRelease : public QObject {
 public:
  static constexpr int kSettleMs = 3000;
  static constexpr int kCheckMs = 5000;
  static constexpr qint64 kWorthBytes = 4LL << 20;

  IdleRelease(ProjectStore& store, PlaybackController& playback, Exporter& exporter,
              QObject* parent = nullptr);

  // The home (the main window) is on screen: the first release follows
  // kSettle later.
  void homeShown(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void settle();
  void check();
  void release(const char* why);

  ProjectStore& store_;
  PlaybackController& playback_;
  Exporter& exporter_;
  QTimer settle_;
  QTimer check_;
  QElapsedTimer sinceInput_;
  qint64 lowestFree_ = 0;  // the heap's free bytes, lowest since the last release
  bool log_ = false;
  QWidget* unpainted_ = nullptr;  // the home, until its first paint is logged
};
