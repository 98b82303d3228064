#include "support/RealisticDocument.h"

#include <QUrl>

namespace RealisticDocument {

namespace {

constexpr int kVideoTracks = 4;
constexpr double kGapSeconds = 1;

GradeSettings gradeNumber(int i) {
  GradeSettings g;
  g.exposure = 0.125 * (i % 5);
  g.contrast = 0.05 * (i % 3);
  g.wheels.midtones = {0.01 * (i % 7), 0.02, -0.01};
  return g;
}

QList<GainPoint> envelopeNumber(int i) {
  return {{0, 1, QStringLiteral("linear")},
          {0.5, 0.25 + 0.05 * (i % 10), QStringLiteral("sCurve")},
          {1.5, 1, QStringLiteral("hold")}};
}

MotionClip motionNumber(int i, double start, qint64 track) {
  MotionClip m;
  m.name = QStringLiteral("Title %1").arg(i);
  m.prompt = QStringLiteral("a lower third for shot %1").arg(i);
  m.timelineStart = start;
  m.track = track;
  m.spec.durationSeconds = kMotionSeconds;
  MotionLayer text;
  text.text = QStringLiteral("Chapter %1").arg(i);
  MotionLayer box;
  box.kind = MotionLayer::Kind::rect;
  m.spec.layers = {box, text};
  if (i % 10 == 0) {  // a clip built of two scenes
    for (int k = 0; k < 2; ++k) {
      MotionLayer scene;
      scene.kind = MotionLayer::Kind::group;
      scene.name = QStringLiteral("Scene %1").arg(k + 1);
      scene.childTimeOffsetSec = k * kMotionSeconds / 2;
      scene.childDurationSec = kMotionSeconds / 2;
      scene.children = QList<MotionLayer>{text};
      m.spec.layers.append(scene);
    }
  }
  return m;
}

}  // namespace

ProjectState make(int items) {
  ProjectState s;
  s.name = QStringLiteral("Realistic %1").arg(items);
  s.videoTrackCount = 6;
  s.audioTrackCount = 4;
  const int videos = items * 6 / 10;
  const int motions = items / 10;
  const int sounds = items - videos - motions;  // one per other video clip
  int linked = 0;
  for (int i = 0; i < videos; ++i) {
    const int track = i % kVideoTracks;
    const int slot = i / kVideoTracks;  // position along the track
    VideoClip v;
    v.name = QStringLiteral("Shot %1").arg(i);
    v.sourceURL =
        QUrl::fromLocalFile(QStringLiteral("/home/me/Videos/Trip/shot %1.mov").arg(i % 300));
    v.sourceStart = 0.5 * (i % 4);
    v.sourceDuration = kClipSeconds;
    // A one-second gap on every video track after every 50th slot.
    v.timelineStart = slot * kClipSeconds + (slot / 50) * kGapSeconds;
    v.track = track;
    if (i % 3 == 0) v.setPrimaryGrade(gradeNumber(i));
    if (i % 5 == 0) v.gain = envelopeNumber(i);
    if (i % 2 == 0 && linked < sounds) {
      AudioClip a;
      a.name = v.name;
      a.sourceURL = v.sourceURL;
      a.sourceStart = v.sourceStart;
      a.sourceDuration = kClipSeconds;
      a.timelineStart = v.timelineStart;
      a.track = track;
      if (linked % 4 == 0) a.gain = envelopeNumber(linked);
      a.linkID = v.linkID = QUuid::createUuid();
      s.audio.append(a);
      ++linked;
    }
    // A transition at every tenth cut: the cut after slots 9, 19, ... (49,
    // 99, ... end before a gap)
    if (slot % 10 == 9 && slot % 50 != 49 && i + kVideoTracks < videos)
      s.transitions.append(
          Transition{QUuid::createUuid(), track, v.timelineStart + kClipSeconds, 0.5});
    s.clips.append(v);
  }
  for (; linked < sounds; ++linked) {  // only when rounding leaves sounds over
    AudioClip a;
    a.name = QStringLiteral("Music %1").arg(linked);
    a.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Music/bed.wav"));
    a.sourceDuration = kClipSeconds;
    a.timelineStart = linked * kClipSeconds;
    a.track = 3;
    s.audio.append(a);
  }
  for (int i = 0; i < motions; ++i)
    s.motions.append(motionNumber(i, (i / 2) * (kMotionSeconds + 2), 4 + i % 2));
  const double end = (videos / kVideoTracks + 1) * (kClipSeconds + kGapSeconds / 50);
  for (int i = 0; i < 100; ++i)
    s.markers.append(Marker{QUuid::createUuid(), end * i / 100, QStringLiteral("Beat %1").arg(i)});
  return s;
}

Targets targetsIn(const ProjectState& d) {
  Targets t;
  const int middle = int(d.clips.size()) / 2;
  // Even clips (tracks 0 and 2) carry linked sounds, odd ones (1, 3) none.
  for (int i = middle; i < d.clips.size(); ++i)
    if (d.clips.at(i).track == 2 && d.clips.at(i).linkID) {
      t.middleClip = d.clips.at(i).id;
      t.middleTime = d.clips.at(i).timelineStart + 0.7;
      for (const AudioClip& a : d.audio)
        if (a.linkID == d.clips.at(i).linkID) t.middleSound = a.id;
      break;
    }
  for (int i = middle; i < d.clips.size(); ++i)
    if (d.clips.at(i).track == 1 && !d.clips.at(i).linkID) {
      t.middleUnlinked = d.clips.at(i).id;
      break;
    }
  if (!d.motions.isEmpty()) t.middleMotion = d.motions.at(d.motions.size() / 2).id;
  if (!d.transitions.isEmpty()) t.middleTransition = d.transitions.at(d.transitions.size() / 2).id;
  for (const VideoClip& c : d.clips) t.documentEnd = std::max(t.documentEnd, c.timelineEnd());
  for (const MotionClip& m : d.motions) t.documentEnd = std::max(t.documentEnd, m.timelineEnd());
  // The gap after slot 50k + 49 of every video track, near the middle.
  const int slot = (int(d.clips.size()) / 4 / 2) / 50 * 50 + 49;
  t.middleGap = (slot + 1) * kClipSeconds + (slot / 50) * kGapSeconds - kGapSeconds / 2;
  return t;
}

}  // namespace RealisticDocument
