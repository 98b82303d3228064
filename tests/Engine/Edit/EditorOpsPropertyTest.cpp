// Random edits on random documents: the invariants every operation keeps,
// the timeline checker's among them (after every step, undo and redo).

#include "EditFixtures.h"
#include "Engine/Edit/EditorOpsInternal.h"

#include <QRandomGenerator>

using namespace EditFixtures;
using EditorOps::DropMode;
using EditorOps::TrimEdge;

namespace {

class RandomEdits {
 public:
  explicit RandomEdits(quint32 seed) : rng_(seed) {}

  double real(double lo, double hi) { return lo + rng_.generateDouble() * (hi - lo); }
  int integer(int lo, int hiInclusive) { return int(rng_.bounded(lo, hiInclusive + 1)); }
  bool chance(double p) { return rng_.generateDouble() < p; }

  ProjectState document() {
    ProjectState s;
    s.videoTrackCount = 4;
    s.audioTrackCount = 3;
    const double speeds[] = {1, 1, 2, 0.5};
    for (int track = 0; track < 4; ++track) {
      double t = real(0, 2);
      for (int n = integer(0, 4); n > 0; --n) {
        if (track > 0 && chance(0.3)) {
          s.motions.append(motion(t, real(0.1, 4), track));
          t = s.motions.last().timelineEnd() + (chance(0.5) ? 0 : real(0, 2));
          continue;
        }
        VideoClip v = video(t, real(0.3, 5), track, speeds[integer(0, 3)], real(0, 5));
        if (track < 3 && chance(0.6)) {
          AudioClip a = sound(v.timelineStart + (chance(0.7) ? 0 : real(-0.5, 0.5)),
                              v.effectiveDuration(), track, v.sourceStart);
          a.timelineStart = std::max(a.timelineStart, 0.0);
          linkPair(v, a);
          s.audio.append(a);
        }
        s.clips.append(v);
        t = v.timelineEnd() + (chance(0.5) ? 0 : real(0, 2));
      }
    }
    for (int track = 0; track < 8; ++track) {
      if (chance(0.08)) s.lockedVideoTracks.insert(track);
      if (chance(0.08)) s.lockedAudioTracks.insert(track);
    }
    return s;
  }

  // Some id of the document (or a stranger now and then).
  QUuid anyId(const ProjectState& s) {
    QList<QUuid> ids;
    for (const VideoClip& c : s.clips) ids.append(c.id);
    for (const AudioClip& a : s.audio) ids.append(a.id);
    for (const MotionClip& m : s.motions) ids.append(m.id);
    if (ids.isEmpty() || chance(0.05)) return QUuid::createUuid();
    return ids[integer(0, int(ids.size()) - 1)];
  }

 private:
  QRandomGenerator rng_;
};

// Link offsets of every pair, by picture id.
QHash<QUuid, double> pairOffsets(const ProjectState& s) {
  QHash<QUuid, double> offsets;
  for (const VideoClip& c : s.clips) {
    if (auto o = EditorOps::linkOffset(c.id, s)) offsets.insert(c.id, *o);
  }
  return offsets;
}

void expectSound(const ProjectState& s, const QString& op) {
  SCOPED_TRACE(op.toStdString());
  for (const VideoClip& c : s.clips) {
    EXPECT_GE(c.sourceDuration, 0);
    EXPECT_GE(c.sourceStart, 0);
    EXPECT_GE(c.timelineStart, 0);
    EXPECT_TRUE(c.track >= 0 && c.track <= 7) << c.track;
  }
  for (const AudioClip& a : s.audio) {
    EXPECT_GE(a.sourceDuration, 0);
    EXPECT_GE(a.sourceStart, 0);
    EXPECT_GE(a.timelineStart, 0);
    EXPECT_TRUE(a.track >= 0 && a.track <= 7) << a.track;
  }
  for (const MotionClip& m : s.motions) {
    EXPECT_GE(m.spec.durationSeconds, 0);
    EXPECT_GE(m.timelineStart, 0);
    EXPECT_TRUE(m.track >= 0 && m.track <= 7) << m.track;
  }
  EXPECT_LE(s.videoTrackCount, 8);
  EXPECT_LE(s.audioTrackCount, 8);
}

// Track 0 laid end to end from 0 (each item within the packing tolerance).
void expectPacked(const ProjectState& s, const QString& op) {
  if (s.lockedVideoTracks.contains(0)) return;
  QList<std::pair<double, double>> items;  // start, length
  for (const VideoClip& c : s.clips) {
    if (c.track == 0) items.append({c.timelineStart, c.effectiveDuration()});
  }
  for (const MotionClip& m : s.motions) {
    if (m.track == 0) items.append({m.timelineStart, m.duration()});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  double cursor = 0;
  for (const auto& [start, length] : items) {
    EXPECT_NEAR(start, cursor, 0.0005 + 1e-9) << op.toStdString();
    cursor += length;
  }
}

// What the checker may find after an operation on these documents that the
// document before it did not have, as the operations' rules allow:
// - a partner on a locked track, of another file or too short to follow
//   stays behind (moves, trims, rolls, ripples, drops, packing), and `link`
//   pairs two items where they stand: the pair drifts apart;
// - a partner carried along by a move is not tested for overlaps on its own
//   track, and a dropped item aimed at a locked track moves in time on its
//   own track;
// - `link` of a picture's sound to another picture leaves the old picture's
//   link dangling, and an overwrite that covers a sound removes it alone.
Findings allowedFindings(const QString& op) {
  namespace K = TimelineLintKeys;
  static const QSet<QString> partnersMayDrift = {
      "moveClip", "moveAudio",       "applyTrim", "applyAudioTrim",       "rollCut",
      "ripple",   "applyRippleTrim", "applyDrop", "insertSplitAndRipple", "packPrimary",
      "link"};
  static const QSet<QString> mayOverlap = {"moveClip", "moveAudio", "applyDrop"};
  static const QSet<QString> mayOrphan = {"link", "applyDrop"};
  Findings allowed;
  if (partnersMayDrift.contains(op)) allowed.insert(K::desyncedLink);
  if (mayOverlap.contains(op)) allowed.insert(K::overlap);
  if (mayOrphan.contains(op)) allowed.insert(K::orphanedLink);
  return allowed;
}

}  // namespace

TEST(EditorOpsProperty, RandomEditsKeepTheDocumentSound) {
  RandomEdits r(20261217);
  for (int doc = 0; doc < 60; ++doc) {
    const bool magnet = doc % 2 == 1;
    const EditorOps::PackOptions pack{.magnetic = magnet};
    ProjectStore store;
    store.load(r.document());
    for (int step = 0; step < 150; ++step) {
      const ProjectState before = store.state();
      const History history(store);
      const QUuid id = r.anyId(before);
      const double t = r.real(-1, 30);
      QString op;
      std::optional<bool> accepted;  // set by store-level operations
      int stepsWhenAccepted = 1;
      bool packs = false;       // the operation ends by packing track 0
      bool keepsPairs = false;  // the moved pair keeps its offset
      switch (r.integer(0, 21)) {
        case 0:
          op = "moveClip";
          accepted = EditorOps::moveClip(id, t, r.integer(-1, 9), store, pack);
          packs = keepsPairs = *accepted;
          break;
        case 1:
          op = "moveMotion";
          accepted = EditorOps::moveMotion(id, t, r.integer(-1, 9), store, pack);
          packs = *accepted;
          break;
        case 2:
          op = "moveAudio";
          accepted = EditorOps::moveAudio(id, t, r.integer(-1, 9), store);
          keepsPairs = *accepted;
          break;
        case 3:
          op = "splitVideoClip";
          accepted = EditorOps::splitVideoClip(id, t, store);
          break;
        case 4:
          op = "splitMotionClip";
          accepted = EditorOps::splitMotionClip(id, t, store);
          break;
        case 5:
          op = "splitClip";
          accepted = EditorOps::splitClip(t, store);
          break;
        case 6:
          op = "splitAudio";
          accepted = EditorOps::splitAudio(id, t, store);
          break;
        case 7: {
          op = "splitAllTracks";
          const qint64 before = store.revision();
          accepted = EditorOps::splitAllTracks(t, store);
          stepsWhenAccepted = int(store.revision() - before);
          EXPECT_TRUE(!*accepted || stepsWhenAccepted >= 1);
          break;
        }
        case 8:
          op = "link";
          accepted = EditorOps::link(id, r.anyId(before), store);
          break;
        case 9:
          op = "unlink";
          accepted = EditorOps::unlink(id, store);
          break;
        case 10:
          op = "addTransition";
          accepted = EditorOps::addTransition(id, 0.5, store);
          break;
        case 11:
          op = "addMarker";
          EditorOps::addMarker(t, QString(), store);
          accepted = true;
          break;
        default: {
          const int kind = r.integer(12, 21);
          const TrimEdge edge = r.chance(0.5) ? TrimEdge::leading : TrimEdge::trailing;
          const double delta = r.real(-6, 6);
          const std::optional<double> media =
              r.chance(0.5) ? std::optional<double>(r.real(1, 20)) : std::nullopt;
          const QSet<QUuid> group = EditorOps::linkedIDs(id, before);
          const DropMode mode = r.chance(0.5) ? DropMode::overwrite : DropMode::insert;
          const int dv = r.integer(-2, 2), da = r.integer(-2, 2);
          store.mutate([&](ProjectState& s) {
            switch (kind) {
              case 12:
                op = "applyTrim";
                EditorOps::applyTrim(id, edge, delta, media, s);
                break;
              case 13:
                op = "applyAudioTrim";
                EditorOps::applyAudioTrim(id, edge, delta, media, s);
                break;
              case 14:
                op = "applyMotionResize";
                EditorOps::applyMotionResize(id, edge, delta, s);
                break;
              case 15:
                op = "rollCut";
                EditorOps::rollCut(id, delta / 4, s);
                break;
              case 16:
                op = "ripple";
                EditorOps::ripple(t, delta, {}, s);
                break;
              case 17:
                op = "applyRippleTrim";
                EditorOps::applyRippleTrim(id, edge, delta, media, s);
                break;
              case 18:
              case 19:
                op = "applyDrop";
                packs = keepsPairs = EditorOps::applyDrop(group, delta, dv, da, mode, s, pack);
                break;
              case 20:
                op = "insertSplitAndRipple";
                EditorOps::insertSplitAndRipple(t, r.real(-1, 4), {}, s);
                break;
              default:
                op = "packPrimary";
                EditorOps::packPrimary(s, pack);
                packs = true;
                break;
            }
          });
          expectSteps(store, history);
        }
      }
      if (accepted) {
        SCOPED_TRACE(op.toStdString());
        if (*accepted) {
          expectSteps(store, history, stepsWhenAccepted);
        } else {
          expectUntouched(store, history);
        }
      }
      if (store.revision() == history.revision + 1 && r.chance(0.1)) {
        // One step back is the document from before the call, and one step
        // forward again the document after it.
        const ProjectState done = store.state();
        store.undo();
        EXPECT_TRUE(sameDocument(store.state(), before)) << op.toStdString();
        store.redo();
        EXPECT_TRUE(sameDocument(store.state(), done)) << op.toStdString();
      }
      const ProjectState& after = store.state();
      expectChecked(after, before, allowedFindings(op));
      expectSound(after, op);
      if (magnet && packs) expectPacked(after, op);
      if (keepsPairs) {
        // The moved group's pairs keep their offsets unless a member is
        // locked in place or was held at time 0.
        const QSet<QUuid> carried = EditorOps::linkedIDs(id, before);
        const QHash<QUuid, double> was = pairOffsets(before);
        for (auto it = was.cbegin(); it != was.cend(); ++it) {
          if (!carried.contains(it.key())) continue;
          const auto now = EditorOps::linkOffset(it.key(), after);
          const VideoClip* picture = findClip(after, it.key());
          if (!now || !picture || picture->timelineStart == 0) continue;
          const int j = EditorOps::linkedSoundIndex(after, *picture);
          if (after.audio[j].timelineStart == 0) continue;
          if (after.lockedAudioTracks.contains(after.audio[j].track) ||
              after.lockedVideoTracks.contains(picture->track)) {
            continue;
          }
          EXPECT_NEAR(*now, it.value(), 1e-6) << op.toStdString();
        }
      }
      if (HasFailure()) {
        ADD_FAILURE() << "document " << doc << ", step " << step << ": " << op.toStdString();
        return;
      }
    }
  }
}
