// Stages grade matching owns: their ids derived from the clip's, and where
// a write puts them.

#include "Engine/Color/OwnedStages.h"

#include <gtest/gtest.h>

namespace {

ClipEffect stageOf(ClipEffect::Kind kind, bool masked = false) {
  ClipEffect e = ClipEffect::make(kind);
  e.id = QUuid::createUuid();
  if (masked) e.mask = EffectMask{};
  return e;
}

QList<ClipEffect::Kind> kinds(const VideoClip& clip) {
  QList<ClipEffect::Kind> out;
  for (const ClipEffect& e : clip.effects) out.append(e.kind);
  return out;
}

TEST(OwnedStages, IdsComeFromTheClipsId) {
  const QUuid clip("3F2A9C10-1B2C-4D5E-8F90-A1B2C3D4E5F6");
  const auto text = [](const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); };
  EXPECT_EQ(text(OwnedStages::matchedCurveID(clip)), "C0107C0E-1B2C-4D5E-8F90-A1B2C3D4E5F6");
  EXPECT_EQ(text(OwnedStages::ownedStageID(clip, "6A1")), "C01076A1-1B2C-4D5E-8F90-A1B2C3D4E5F6");
  EXPECT_EQ(OwnedStages::ownedStageID(clip, "6A1"), OwnedStages::ownedStageID(clip, "6A1"));
  for (const char* bad : {"XYZ", "6A", "6A12", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(OwnedStages::ownedStageID(clip, bad), clip);
  }
  EXPECT_EQ(OwnedStages::tagOf(ClipEffect::Kind::glow),
            OwnedStages::tagOf(ClipEffect::Kind::halation));
  EXPECT_FALSE(OwnedStages::tagOf(ClipEffect::Kind::chromaAb));
}

TEST(OwnedStages, WritesGoBehindThePrimaryGradeOrReplaceInPlace) {
  using K = ClipEffect::Kind;
  VideoClip clip;
  clip.effects = {stageOf(K::grade), stageOf(K::vignette)};
  ProjectState state;
  state.clips.append(clip);
  const QUuid curve = OwnedStages::matchedCurveID(clip.id);
  const QUuid hue = OwnedStages::ownedStageID(clip.id, OwnedStages::kHueTag);
  const QUuid grain = OwnedStages::ownedStageID(clip.id, OwnedStages::kGrainTag);
  const QUuid bloom = OwnedStages::ownedStageID(clip.id, OwnedStages::kBloomTag);
  OwnedStages::upsertOwnedStage(state, stageOf(K::curves), curve, clip.id);
  EXPECT_EQ(kinds(state.clips.at(0)), (QList<K>{K::grade, K::curves, K::vignette}));
  OwnedStages::upsertOwnedStage(state, stageOf(K::hueShift), hue, clip.id);
  OwnedStages::upsertOwnedStage(state, stageOf(K::grain), grain, clip.id);
  EXPECT_EQ(kinds(state.clips.at(0)),
            (QList<K>{K::grade, K::hueShift, K::curves, K::vignette, K::grain}));
  EXPECT_EQ(state.clips.at(0).effects.at(2).id, curve);

  // A second match replaces each stage where it stands, also when moved.
  state.clips[0].effects.move(2, 4);
  ClipEffect off = stageOf(K::curves);
  off.amount = 40;
  OwnedStages::upsertOwnedStage(state, off, curve, clip.id);
  EXPECT_EQ(state.clips.at(0).effects.size(), 5);
  EXPECT_EQ(state.clips.at(0).effects.at(4).id, curve);
  EXPECT_EQ(state.clips.at(0).effects.at(4).amount, 40);

  // Halation then glow: one bloom stage, a glow.
  OwnedStages::upsertOwnedStage(state, stageOf(K::halation), bloom, clip.id);
  OwnedStages::upsertOwnedStage(state, stageOf(K::glow), bloom, clip.id);
  EXPECT_EQ(kinds(state.clips.at(0)).count(K::glow), 1);
  EXPECT_EQ(kinds(state.clips.at(0)).count(K::halation), 0);

  // No unmasked grade stage: the curve goes first.
  VideoClip masked;
  masked.effects = {stageOf(K::grade, true)};
  state.clips.append(masked);
  OwnedStages::upsertOwnedStage(state, stageOf(K::curves), OwnedStages::matchedCurveID(masked.id),
                                masked.id);
  EXPECT_EQ(kinds(state.clips.at(1)), (QList<K>{K::curves, K::grade}));

  const ProjectState before = state;
  OwnedStages::upsertOwnedStage(state, stageOf(K::grain), QUuid::createUuid(), QUuid::createUuid());
  EXPECT_EQ(state, before);
}

}  // namespace
