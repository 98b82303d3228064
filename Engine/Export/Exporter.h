#pragma once
// The one exporter of the application: writes a snapshot of the project to
// a movie or audio file at a chosen format and size, publishing progress
// while it runs and leaving the outcome in its properties. The export
// sheet, the export button, the agent's export tools and the outside-agent
// server share the instance the application owns.
//
// Thread contract: main thread only; the heavy work runs on workers and
// reports back to the main thread.

#include "Engine/Model/ProjectState.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

struct ExportControl;
class QTimer;

class Exporter : public QObject {
  Q_OBJECT

 public:
  enum class Format { mp4H264, hevc, movH264, prores422, audioM4A };
  enum class Resolution { hd720, hd1080, uhd4k, canvas };

  // Every case, in menu order.
  static QList<Format> allFormats();
  static QList<Resolution> allResolutions();
  // The stored form ("mp4-h264", "720p", …) and back; unknown text, none.
  static QString rawValue(Format format);
  static QString rawValue(Resolution resolution);
  static std::optional<Format> formatFromRaw(const QString& raw);
  static std::optional<Resolution> resolutionFromRaw(const QString& raw);
  // Without a dot: "mp4", "mov" or "m4a".
  static QString fileExtension(Format format);
  // Pixels written for a canvas of the given size (even sides).
  static QSizeF renderSize(Resolution resolution, QSizeF canvas);
  // The folder exports go to by default.
  static QString defaultDirectory();

  explicit Exporter(QObject* parent = nullptr);
  ~Exporter() override;

  bool isExporting() const { return isExporting_; }
  double progress() const { return progress_; }
  std::optional<QString> lastError() const { return lastError_; }
  std::optional<QUrl> lastOutputURL() const { return lastOutputURL_; }
  bool wasCancelled() const { return wasCancelled_; }

  // Writes `state` to `destination` (a file URL whose name already carries
  // the format's extension). Finishes when the job has ended; the outcome is
  // in the properties above.
  QCoro::Task<void> exportProject(ProjectState state, Format format, Resolution resolution,
                                  QUrl destination);
  // Stops the running export; nothing when none runs.
  void cancel();

 signals:
  // Any of the published properties changed.
  void changed();

 private:
  friend class ExporterTestPeer;

  void finishJob();
  void fail(const QString& text);
  void pollProgress();

  bool isExporting_ = false;
  double progress_ = 0;
  std::optional<QString> lastError_;
  std::optional<QUrl> lastOutputURL_;
  bool wasCancelled_ = false;
  // The running job's shared control (progress, cancel flag); null when idle.
  std::shared_ptr<ExportControl> control_;
  QTimer* progressTimer_ = nullptr;
  QString pendingTemporary_;  // the job's own file beside the destination
  // Tests: run on the worker after each picture written.
  std::function<void(int64_t written)> afterFrameForTests_;
};
