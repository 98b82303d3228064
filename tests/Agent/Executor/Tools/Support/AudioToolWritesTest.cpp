// The document writes of the audio tools and the reading of music sections:
// what each write sets, what it leaves, and a write whose clip or item is
// gone.

#include "Agent/Executor/Tools/Support/AudioToolWrites.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using AudioGen::MusicSection;

QJsonValue sectionsInput(const char* text) {
  return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

TEST(AudioToolWrites, HandlesAreAThirdLongerWithinTheirBounds) {
  const struct {
    double window, source;
  } cases[] = {{20, 32}, {60, 81}, {150, 190}, {280, 300}, {300, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    EXPECT_DOUBLE_EQ(AudioToolWrites::musicSourceSeconds(c.window), c.source);
  }
}

TEST(AudioToolWrites, SectionsKeepTheUsableEntriesInOrder) {
  const struct {
    const char* name;
    const char* input;
    std::optional<QList<MusicSection>> sections;
  } cases[] = {
      {"only a style", R"([{"style":"x"}])", QList<MusicSection>{{std::nullopt, "x", 15, {}}}},
      {"every key",
       R"([{"name":"Intro","style":"soft","lengthSeconds":8.5,"lyrics":"la","mood":1}])",
       QList<MusicSection>{{"Intro", "soft", 8.5, "la"}}},
      {"no style: dropped, the rest in order",
       R"([{"style":"a"},{"name":"b"},{"style":3},{"style":"","lengthSeconds":-2}])",
       QList<MusicSection>{{std::nullopt, "a", 15, {}}, {std::nullopt, "", -2, {}}}},
      {"loose types fall back", R"([{"style":"x","lengthSeconds":"20","name":4,"lyrics":null}])",
       QList<MusicSection>{{std::nullopt, "x", 15, {}}}},
      {"no usable entry: an empty list", R"([{"name":"b"}])", QList<MusicSection>{}},
      {"an empty list", "[]", QList<MusicSection>{}},
      {"an entry that is no object", R"([{"style":"x"}, "y"])", std::nullopt},
      {"not a list", R"({"style":"x"})", std::nullopt},
      {"missing", "null", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AudioToolWrites::sections(sectionsInput(c.input)), c.sections);
  }
}

struct WritesDoc {
  ProjectState state;
  AudioClip bed;
  WritesDoc() {
    bed.sourceURL = QUrl::fromLocalFile("/m/bed.mp3");
    bed.sourceStart = 4;
    bed.sourceDuration = 60;
    bed.timelineStart = 12;
    bed.track = 1;
    bed.gainDb = -3;
    bed.label = ClipLabel::plum;
    AudioClip other = bed;
    other.id = QUuid::createUuid();
    state.audio = {bed, other};
    MediaAsset a;
    a.url = QUrl::fromLocalFile("/m/bed.mp3");
    a.name = "bed";
    a.duration = 42;
    MediaAsset twin = a;
    twin.id = QUuid::createUuid();
    state.library = {a, twin};
  }
};

TEST(AudioToolWrites, EachWriteSetsItsFieldsOnTheFirstMatchOnly) {
  const WritesDoc d;
  const struct {
    const char* name;
    std::function<void(ProjectState&)> write;
    std::function<void(AudioClip&)> clip;  // what the first clip becomes
  } cases[] = {
      {"music bed, window under the file",
       [&](ProjectState& s) {
         AudioToolWrites::writeMusicBed(s, d.bed.id, d.state.library[0], {0.35, 1.5, 2, 30});
       },
       [](AudioClip& c) {
         c.volume = 0.35;
         c.fadeIn = 1.5;
         c.fadeOut = 2;
         c.sourceStart = 0;
         c.sourceDuration = 30;
         c.isProvisional = true;
       }},
      {"music bed, window over the file",
       [&](ProjectState& s) {
         AudioToolWrites::writeMusicBed(s, d.bed.id, d.state.library[0], {0.5, 0, 10, 90});
       },
       [](AudioClip& c) {
         c.volume = 0.5;
         c.fadeIn = 0;
         c.fadeOut = 10;
         c.sourceStart = 0;
         c.sourceDuration = 42;
         c.isProvisional = true;
       }},
      {"sound effect",
       [&](ProjectState& s) { AudioToolWrites::writeSoundEffect(s, d.bed.id, 0.9); },
       [](AudioClip& c) { c.volume = 0.9; }},
      {"voice-over", [&](ProjectState& s) { AudioToolWrites::writeVoiceOver(s, d.bed.id, 0.8); },
       [](AudioClip& c) {
         c.volume = 0.8;
         c.fadeIn = 0.05;
         c.fadeOut = 0.05;
         c.isProvisional = true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = d.state;
    c.write(s);
    ProjectState expected = d.state;
    c.clip(expected.audio[0]);
    EXPECT_EQ(s, expected);

    // A clip that is gone: nothing changes.
    ProjectState gone = d.state;
    gone.audio.removeAt(0);
    ProjectState untouched = gone;
    c.write(gone);
    EXPECT_EQ(gone, untouched);
  }
}

TEST(AudioToolWrites, TempoGoesOntoTheFirstItemOfTheFile) {
  const WritesDoc d;
  ProjectState s = d.state;
  AudioToolWrites::writeTempo(s, QUrl::fromLocalFile("/m/bed.mp3"), 120, 0.25);
  ProjectState expected = d.state;
  expected.library[0].bpm = 120;
  expected.library[0].firstDownbeatSec = 0.25;
  EXPECT_EQ(s, expected);
  AudioToolWrites::writeTempo(s, QUrl::fromLocalFile("/m/elsewhere.mp3"), 90, 1);
  EXPECT_EQ(s, expected);
}

}  // namespace
