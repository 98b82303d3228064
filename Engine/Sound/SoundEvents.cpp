#include "Engine/Sound/SoundEvents.h"

#include "Engine/Sound/Decimals.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/CacheKey.h"
#include "Platform/FileRead.h"
#include "Platform/Json.h"
#include "Platform/Media/MonoDecoder.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <algorithm>
#include <mutex>

namespace SoundEvents {

namespace {

constexpr double kKeep = 0.25;       // a label's least confidence in a window
constexpr double kGapSeconds = 1.5;  // an absent label's event stays open this long
constexpr qint64 kMaxCacheBytes = 256LL * 1024 * 1024;

double r2(double v) { return Decimals::round(v, 2); }

// Analyses run here: two at a time, below the user's work. A whole file's
// decode may sit in a hung read, so quitting drops the queued analyses and
// leaves a running one to the process's end: the pool is never destroyed,
// so it still finds its pool.
WorkerPool& pool() {
  static WorkerPool& p = []() -> WorkerPool& {
    WorkerPool& made = Workers::named(QStringLiteral("qor.soundEvents"), 2);
    made.neverJoin();
    return made;
  }();
  return p;
}

// The analyses under way by cache file. Never destroyed (see pool()).
struct InFlight {
  std::mutex mutex;  // guards table
  QHash<QString, QFuture<Result>> table;
};
InFlight& inFlight() {
  static auto* table = new InFlight;
  return *table;
}

std::optional<QList<Window>> readCache(const QString& file) {
  const FileRead::Result read = FileRead::readAll(file, kMaxCacheBytes);
  if (!read.ok()) return std::nullopt;
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &parse);
  if (parse.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  QList<Window> windows;
  const QJsonArray array = doc.array();
  try {
    for (qsizetype i = 0; i < array.size(); ++i)
      windows.append(Window::fromJson(JsonReader(jsonObject(array.at(i), indexPath({}, i)))));
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
  return windows;
}

void writeCache(const QString& file, const QList<Window>& windows) {
  QJsonArray array;
  for (const Window& w : windows) array.append(w.toJson());
  // A failed write costs an analysis next time; the windows are still given.
  AtomicFile::write(file, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

}  // namespace

QJsonObject Window::toJson() const {
  QJsonObject map;
  for (auto it = labels.begin(); it != labels.end(); ++it) map.insert(it.key(), it.value());
  return {{QStringLiteral("start"), start},
          {QStringLiteral("end"), end},
          {QStringLiteral("labels"), map}};
}

Window Window::fromJson(const JsonReader& r) {
  Window w;
  w.start = r.requireDouble(QStringLiteral("start"));
  w.end = r.requireDouble(QStringLiteral("end"));
  const JsonReader labels = r.requireObject(QStringLiteral("labels"));
  const QJsonObject& object = labels.object();
  for (auto it = object.begin(); it != object.end(); ++it)
    w.labels.insert(it.key(), jsonDouble(it.value(), labels.pathOf(it.key())));
  return w;
}

QJsonObject Event::toJson() const {
  return {{QStringLiteral("label"), label},
          {QStringLiteral("confidence"), confidence},
          {QStringLiteral("start"), start},
          {QStringLiteral("end"), end}};
}

Event Event::fromJson(const JsonReader& r) {
  return {r.requireString(QStringLiteral("label")), r.requireDouble(QStringLiteral("confidence")),
          r.requireDouble(QStringLiteral("start")), r.requireDouble(QStringLiteral("end"))};
}

QString Failure::text() const {
  if (kind == Kind::noAudio) return QStringLiteral("This media has no audio to listen to.");
  return QStringLiteral("Could not read the audio: ") + message;
}

void Collector::produced(const SoundClassification& c) {
  Window w;
  for (const auto& [label, confidence] : c.labels)
    if (confidence >= kKeep) w.labels.insert(label, r2(confidence));
  if (w.labels.isEmpty()) return;
  w.start = r2(c.start);
  w.end = r2(c.end);
  windows.append(w);
}

QList<Event> merge(const QList<Window>& windows, double minConfidence) {
  QList<Window> sorted = windows;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Window& a, const Window& b) { return a.start < b.start; });
  QMap<QString, Event> open;
  QList<Event> finished;
  for (const Window& w : sorted) {
    QList<QString> present;
    for (auto it = w.labels.begin(); it != w.labels.end(); ++it)
      if (it.value() >= minConfidence) present.append(it.key());
    for (auto it = open.begin(); it != open.end();) {
      if (!present.contains(it.key()) && w.start - it->end > kGapSeconds) {
        finished.append(*it);
        it = open.erase(it);
      } else {
        ++it;
      }
    }
    for (const QString& label : present) {
      const double confidence = w.labels.value(label);
      auto it = open.find(label);
      if (it != open.end()) {
        it->confidence = std::max(it->confidence, confidence);
        it->end = std::max(it->end, w.end);
      } else {
        open.insert(label, Event{label, confidence, w.start, w.end});
      }
    }
  }
  for (const Event& e : open) finished.append(e);
  for (Event& e : finished) {
    e.confidence = r2(e.confidence);
    e.start = r2(e.start);
    e.end = r2(e.end);
  }
  std::stable_sort(finished.begin(), finished.end(), [](const Event& a, const Event& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.label < b.label;
  });
  return finished;
}

QList<Ranking> dominantLabels(const QList<Event>& events, int top) {
  QList<Ranking> labels;
  for (const Event& e : events) {
    auto it = std::find_if(labels.begin(), labels.end(),
                           [&](const Ranking& r) { return r.label == e.label; });
    if (it == labels.end()) {
      labels.append({e.label, 0, 0});
      it = labels.end() - 1;
    }
    it->seconds += e.end - e.start;
    it->peak = std::max(it->peak, e.confidence);
  }
  std::stable_sort(labels.begin(), labels.end(),
                   [](const Ranking& a, const Ranking& b) { return a.seconds > b.seconds; });
  if (top >= 0 && labels.size() > top) labels.resize(top);
  return labels;
}

Result analyze(const QUrl& url, const SoundClassifierFactory& factory) {
  Collector collector;
  const SoundClassifier::Observer observe = [&](const SoundClassification& c) {
    collector.produced(c);
  };
  std::unique_ptr<SoundClassifier> classifier =
      factory ? factory(observe) : SoundClassifiers::makeDsp(observe);
  MonoDecoder::Sink sink;
  // Ends at the pool's stop: a stopped decode is neither kept nor cached.
  sink.samples = [&](const float* samples, size_t count) {
    classifier->analyze(samples, count);
    return !pool().stopped();
  };
  const MonoDecoder::Result read =
      MonoDecoder::decode(url.toLocalFile(), SoundClassifier::kSampleRate, sink);
  switch (read.status) {
    case MonoDecoder::Status::noAudio:
      return {std::nullopt, {Failure::Kind::noAudio, {}}};
    case MonoDecoder::Status::completed:
      classifier->complete();
      return {collector.windows, {}};
    case MonoDecoder::Status::unreadable:
    case MonoDecoder::Status::failed:
    case MonoDecoder::Status::stopped:
      break;
  }
  return {
      std::nullopt,
      {Failure::Kind::unreadable, read.error.isEmpty() ? QStringLiteral("decode") : read.error}};
}

QString cacheKey(const QString& path) {
  return CacheKey::forFile(path, CacheKey::TimeFormat::WholeSeconds, kCacheSuffix);
}

QString directory() { return AppPaths::dataFolder(QStringLiteral("sound-events")); }

QFuture<Result> analyzedWindowsFuture(const QUrl& url, const Options& options) {
  const QString path = url.toLocalFile();
  const QString folder = options.folder.isEmpty() ? directory() : options.folder;
  const QString file = folder + QLatin1Char('/') + cacheKey(path) + QStringLiteral(".json");
  InFlight& running = inFlight();
  // Held while the task is started and recorded, so its own removal (which
  // takes the lock) always follows its insertion.
  std::lock_guard lock(running.mutex);
  if (auto it = running.table.constFind(file); it != running.table.constEnd()) return *it;
  const SoundClassifierFactory factory = options.classifier;
  QFuture<Result> task = pool().run([url, file, factory] {
    Result result;
    if (std::optional<QList<Window>> cached = readCache(file)) {
      result = {std::move(cached), {}};
    } else {
      result = analyze(url, factory);
      if (result.ok()) writeCache(file, *result.windows);
    }
    InFlight& table = inFlight();
    std::lock_guard done(table.mutex);
    table.table.remove(file);
    return result;
  });
  running.table.insert(file, task);
  return task;
}

QCoro::Task<Result> analyzedWindows(QUrl url, Options options) {
  co_return co_await analyzedWindowsFuture(url, options);
}

}  // namespace SoundEvents
