#pragma once
// The project snapshot that "get_project_state" answers with: one JSON
// picture of the open project at one moment (canvas, playhead, every
// timeline item with the settings that differ from their defaults, markers,
// transitions, library, voices, brand, the active look and offline media).
//
// Two forms. The full form lists the library asset by asset and describes
// the type of the first text layer of each motion clip; the summary form,
// for big projects (more than 50 assets, or more than 100 video, motion and
// audio clips together), replaces the library by a sentence pointing at the
// paged tools, leaves the text styles out and adds "detailNote". Every
// timeline item is listed in both forms.
//
// Conventions: times are rounded to three decimals (ToolOutput::r3) unless a
// key is written "as stored"; ids are canonical upper-case UUID text; video
// tracks are "V1"..., audio tracks "A1"...; optional keys are absent, never
// null.
//
// Thread contract: main thread; reads everything synchronously and awaits
// nothing, so the result describes one consistent moment. Never fails.

#include "Engine/Model/ProjectState.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The look a document names, as the snapshot reports it (the saved look's
// fields that the agent reads).
struct SnapshotLook {
  QString name;
  QString feel;
  double exposure = 0, contrast = 0, saturation = 0, temperature = 0, lift = 0, gain = 0;
  double targetShotSeconds = 0;  // pacing; 0 or less: no pacing reported
  double shortestShotSeconds = 0;
  double longestShotSeconds = 0;
  double cutsPerMinute = 0;
  std::optional<QString> textStyleID;
  std::optional<QString> musicBrief;
  std::optional<double> bpm;
};

// The media files that are currently unreachable, grouped by where they live.
struct SnapshotOfflineMedia {
  struct Place {
    std::optional<QString> volumeName;  // none: a folder of this computer
    bool volumeMounted = false;         // whether the volume of the first file exists
    QList<QUrl> urls;                   // at least one
  };
  QSet<QUrl> offlineURLs;
  QList<Place> places;
};

// How the motion renderer lays out one text layer.
struct SnapshotTextMetrics {
  double widthFrac = 0;  // laid-out width / frame width
  qint64 lines = 0;
  double fittedFontSize = 0;  // pixels
  double requestedFontSize = 0;
};

// Everything the snapshot reads besides the document. Members left at their
// defaults stand for services this build does not have: no look store (no
// active look), no text layout (no rendered measurements), a stopped player
// at 0. The tool fills `offline` from the shared media availability tracker
// (SnapshotOffline) and `layoutText` from the motion renderer's text
// measure (MotionRenderer::textMetrics).
struct SnapshotSources {
  // The playback controller's published playhead and transport state; the
  // tool body reads them from the executor's controller when it has one.
  double playheadSeconds = 0;
  bool isPlaying = false;
  bool magneticPrimary = false;
  std::function<std::optional<SnapshotLook>(const QString& lookID)> lookByID;
  SnapshotOfflineMedia offline;
  std::function<std::optional<SnapshotTextMetrics>(const MotionLayer& layer, QSizeF canvas)>
      layoutText;
};

namespace ProjectSnapshot {

// More than 50 library assets, or more than 100 timeline items.
bool isBig(const ProjectState& state);

// `detail`: "summary" or "full" (exact, lower case) choose the form; any other
// value, or none, chooses by size.
QJsonObject build(const ProjectState& state, const SnapshotSources& sources,
                  const std::optional<QString>& detail);

// The sentence that replaces the library list in the summary form.
QString librarySummary(qsizetype assetCount);
// The fixed sentences of "detailNote", the offline entry and the look entry.
QString detailNote();
QString offlineNote();
QString lookNote();

}  // namespace ProjectSnapshot
