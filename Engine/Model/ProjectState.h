#pragma once
// The whole edit document as one value. Copies are cheap: every list is
// implicitly shared and is copied only when one of the copies changes it, so
// undo snapshots and drag copies cost a few reference counts. The clip,
// sound, motion clip and marker lists share their records one by one
// (RecordList): a change to one clip copies that clip and the list's
// pointers, never the other records.
//
// The document does not tie its parts together: track counts are not
// derived from the clips, and track sets may name empty or missing tracks.
// Keeping clips, links, tracks and transitions consistent is the job of the
// edit operations and the store.

#include "Engine/Model/AudioClip.h"
#include "Engine/Model/BrandKit.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/Model/EditPlan.h"
#include "Engine/Model/Marker.h"
#include "Engine/Model/MediaAsset.h"
#include "Engine/Model/MediaSource.h"
#include "Engine/Model/MotionClip.h"
#include "Engine/Model/RecordList.h"
#include "Engine/Model/TextOverlay.h"
#include "Engine/Model/Transition.h"
#include "Engine/Model/VideoClip.h"
#include "Engine/Model/VoiceProfile.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class JsonReader;

struct ProjectState {
  QString name = QStringLiteral("New project");
  CanvasRatio ratio = CanvasRatio::wide;
  double frameRate = 30;
  QList<MediaAsset> library;
  RecordList<VideoClip> clips;
  RecordList<AudioClip> audio;
  // Text overlays of older documents; always empty after a read (they become
  // motion clips).
  QList<TextOverlay> texts;
  RecordList<MotionClip> motions;
  qint64 videoTrackCount = 2;
  qint64 audioTrackCount = 2;
  RecordList<Marker> markers;
  std::optional<double> inPoint;  // timeline seconds; either end may be set alone
  std::optional<double> outPoint;
  QList<Transition> transitions;
  QSet<qint64> lockedVideoTracks;
  QSet<qint64> lockedAudioTracks;
  QSet<qint64> disabledVideoTracks;
  QSet<qint64> mutedAudioTracks;
  QSet<qint64> soloAudioTracks;
  qint64 targetVideoTrack = 0;
  QList<VoiceProfile> voiceProfiles;
  std::optional<BrandKit> brand;
  std::optional<QString> styleProfileID;   // id of the active saved look
  QUuid documentID = QUuid::createUuid();  // stays with the document across saves
  std::optional<EditPlan> plan;
  QList<MediaSource> sources;

  // Forgets the id indexes of the record lists (see RecordList).
  void releaseIndexes() {
    clips.releaseIndex();
    audio.releaseIndex();
    motions.releaseIndex();
    markers.releaseIndex();
  }

  // documentID takes part: equal content with different identities differs.
  bool operator==(const ProjectState&) const = default;

  // The document's JSON object. Never fails, but may hold non-finite numbers;
  // use encode() for anything that leaves the process.
  QJsonObject toJson() const;
  // toJson() without the four record lists "clips", "audio", "motions" and
  // "markers", for writers that stream those lists record by record.
  QJsonObject toJsonExceptRecordLists() const;
  // Reads a document; throws JsonDecodeError naming the first offending key
  // path. Missing or null keys take the new-document defaults; failures
  // inside "plan" are swallowed (no plan), and a source that does not read
  // is left out alone (a "sources" that is no list reads as none); legacy
  // text overlays are migrated into motion clips.
  static ProjectState fromJson(const JsonReader& reader);

  // toJson(), refused when any number is NaN or infinite: returns nullopt
  // and sets `error` to "<key path>: not a finite number".
  std::optional<QJsonObject> encode(QString* error = nullptr) const;
  // fromJson() that reports failure as nullopt with the message ("clips[3].
  // sourceStart: missing required key") in `error`. No partial document.
  static std::optional<ProjectState> decode(const QJsonObject& object, QString* error = nullptr);
};

// Turns every overlay of `texts` into a motion clip appended to `motions`,
// on the first video track 1...6 free over the overlay's span (else 7),
// raising videoTrackCount to cover it; then empties `texts`.
void migrateLegacyTexts(ProjectState& state);
