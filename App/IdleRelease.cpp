#include "App/IdleRelease.h"

#include "Engine/Export/Exporter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Log.h"
#include "Platform/ProcessMemory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace {

double mib(qint64 bytes) { return double(bytes) / (1 << 20); }

bool isInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::DragMove:
      return true;
    default:
      return false;
  }
}

}  // namespace

IdleRelease::IdleRelease(ProjectStore& store, PlaybackController& playback, Exporter& exporter,
                         QObject* parent)
    : QObject(parent), store_(store), playback_(playback), exporter_(exporter) {
  log_ = qEnvironmentVariable("QOR_MEMORY_LOG") == QLatin1String("1");
  sinceInput_.start();
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  QObject::connect(&settle_, &QTimer::timeout, this, [this] { release("settled"); });
  check_.setInterval(kCheckMs);
  check_.setTimerType(Qt::VeryCoarseTimer);
  QObject::connect(&check_, &QTimer::timeout, this, [this] { check(); });
  QObject::connect(&store_, &ProjectStore::loadCountChanged, this, [this] {
    if (log_) {
      const ProjectState& s = store_.state();
      Log::line(QStringLiteral("memory"),
                QStringLiteral("project loaded, %1 items")
                    .arg(s.clips.size() + s.audio.size() + s.motions.size()));
    }
    settle();
  });
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

void IdleRelease::homeShown(QWidget& window) {
  if (log_)
    Log::line(
        QStringLiteral("memory"),
        QStringLiteral("home shown (%1 visible)").arg(window.isVisible() ? "window" : "no window"));
  if (log_) unpainted_ = &window;
  settle();
  check_.start();
}

bool IdleRelease::eventFilter(QObject* watched, QEvent* event) {
  if (isInput(event->type())) sinceInput_.restart();
  // Logged once the first paint has been handled, not as it arrives.
  if (unpainted_ && watched == unpainted_ && event->type() == QEvent::Paint) {
    const QSize size = unpainted_->size();
    unpainted_ = nullptr;
    QMetaObject::invokeMethod(
        this,
        [size] {
          Log::line(QStringLiteral("memory"),
                    QStringLiteral("home painted (%1x%2)").arg(size.width()).arg(size.height()));
        },
        Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void IdleRelease::settle() { settle_.start(); }

void IdleRelease::check() {
  const qint64 free = ProcessMemory::freeHeapBytes();
  lowestFree_ = std::min(lowestFree_, free);
  if (sinceInput_.elapsed() < kCheckMs || playback_.isPlaying() || exporter_.isExporting()) return;
  if (free - lowestFree_ < kWorthBytes) return;
  release("idle");
}

void IdleRelease::release(const char* why) {
  if (playback_.isPlaying() || exporter_.isExporting()) return;
  const std::optional<ProcessMemory::Resident> before = log_ ? ProcessMemory::read() : std::nullopt;
  ProcessMemory::releaseFreeHeap();
  lowestFree_ = ProcessMemory::freeHeapBytes();
  if (!log_) return;
  const std::optional<ProcessMemory::Resident> r = ProcessMemory::read();
  Log::line(QStringLiteral("memory"),
            QStringLiteral("released (%1): resident %2 MB before, %3 MB after: %4 MB "
                           "anonymous, %5 MB file-backed")
                .arg(QString::fromLatin1(why))
                .arg(mib(before ? before->residentBytes : 0), 0, 'f', 1)
                .arg(mib(r ? r->residentBytes : 0), 0, 'f', 1)
                .arg(mib(r ? r->anonymousBytes : 0), 0, 'f', 1)
                .arg(mib(r ? r->fileBytes : 0), 0, 'f', 1));
}
