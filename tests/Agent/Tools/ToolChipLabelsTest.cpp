// Chip labels: field-driven phrases, their fallbacks and the title-case form.

#include "Agent/Executor/ToolChipLabels.h"

#include "tests/Agent/Tools/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QString label(const char* name, const char* inputJson = "{}") {
  const QJsonObject input = QJsonDocument::fromJson(inputJson).object();
  return ToolChipLabels::chipLabel(QJsonObject{{"name", name}, {"input", input}});
}

}  // namespace

TEST(ToolChipLabels, FieldsShapeTheLabelAndMissingOrWrongFieldsFallBack) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"move_clip", R"({"toSeconds": 12.345})", "Moving a clip to 12.3s"},
      {"move_clip", R"({})", "Moving a clip"},
      {"move_clip", R"({"toSeconds": "12"})", "Moving a clip"},
      {"move_clip", R"({"toSeconds": true})", "Moving a clip to 1.0s"},
      {"split_clip", R"({"atSeconds": 3})", "Cutting at 3.0s"},
      {"seek", R"({"seconds": 12.5})", "Jumping to 12.5s"},
      {"delete_clips", R"({"clipIds": ["a", "b"]})", "Removing 2 clips"},
      {"delete_clips", R"({"clipIds": []})", "Removing 0 clips"},
      {"delete_clips", R"({"clipIds": ["a"]})", "Removing a clip"},
      {"delete_clips", R"({})", "Removing a clip"},
      {"ripple_delete", R"({"clipIds": ["a", "b", "c"]})", "Cutting 3 clips and closing the gaps"},
      {"ripple_delete", R"({"clipIds": ["a"]})", "Cutting a clip and closing the gap"},
      {"set_clip_speed", R"({"speed": 2})", "Setting speed to 2×"},
      {"set_clip_speed", R"({"speed": 0.5})", "Setting speed to 0.5×"},
      {"set_clip_speed", R"({"speed": 1.23456})", "Setting speed to 1.23×"},
      {"set_clip_speed", R"({})", "Changing speed"},
      {"set_clip_transform", R"({"animate": null, "scale": 0.5})", "Pushing in"},
      {"set_clip_transform", R"({"scale": 1.2})", "Punching in to 1.2×"},
      {"set_clip_transform", R"({"scale": 1.0})", "Reframing a clip"},
      {"set_clip_transform", R"({"scale": 0.8})", "Reframing a clip"},
      {"set_clip_transform", R"({})", "Reframing a clip"},
      {"add_text", R"({"content": "This headline has exactly forty letters!"})",
       "Adding title “This headline has exactl”"},
      {"add_text", R"({"content": ""})", "Adding title “”"},
      {"add_text", R"({"content": "👩‍👩‍👧‍👦 family"})",
       "Adding title “👩‍👩‍👧‍👦 family”"},
      {"add_text", R"({})", "Adding a title"},
      {"add_marker", R"({"name": "best take"})", "Marking \"best take\""},
      {"add_marker", R"({"name": ""})", "Dropping a marker"},
      {"find_moments", R"({"query": ""})", "Looking for a shot"},
      {"find_shots", R"({"query": "a dog running on the beach at sunset"})",
       "Looking for “a dog running on the beach at ”"},
      {"analyze_reference", R"({"url": "https://www.youtube.com/watch?v=x"})",
       "Studying the reference from www.youtube.com"},
      {"analyze_reference", R"({"url": "not a url", "path": "/home/me/ref.mp4"})",
       "Studying ref.mp4"},
      {"analyze_reference", R"({"url": "not a url"})", "Studying the reference"},
      {"save_style_profile", R"({"name": "my TikTok look"})", "Keeping the “my TikTok look” look"},
      {"import_media", R"({"path": "/media/me/CARD/DCIM/"})", "Importing DCIM"},
      {"relink_to_sources", R"({"folder": "/mnt/card/DCIM"})", "Relinking to DCIM"},
      {"list_files", R"({"path": "/"})", "Browsing /"},
      {"list_files", R"({})", "Browsing the drives"},
      {"set_clip_blend", R"({"mode": "screen"})", "Blending (screen)"},
      {"delegate_research", R"({"tasks": ["a"]})", "Studying the footage"},
      {"delegate_research", R"({"tasks": ["a", "b", "c"]})",
       "Studying the footage — 3 researchers in parallel"},
      {"assemble_cut", R"({"spans": []})", "Assembling the cut"},
      {"assemble_cut", R"({"spans": [{}, {}]})", "Assembling the cut — 2 selects"},
      {"export_video", R"({"resolution": "4K"})", "Exporting 4K"},
      {"web_search", R"({"query": "bpm of a song"})", "Searching the web for “bpm of a song”"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(label(c.name, c.input), QString::fromUtf8(c.expected)) << c.name << " " << c.input;
}

TEST(ToolChipLabels, OtherNamesAreTitleCased) {
  EXPECT_EQ(label("write_plan"), "Write Plan");
  EXPECT_EQ(label("import_from_url"), "Import From Url");
  EXPECT_EQ(label("generate_video"), "Generate Video");
  EXPECT_EQ(label("get_plan"), "Get Plan");
  EXPECT_EQ(ToolChipLabels::chipLabel(QJsonObject{}), "Tool");
  EXPECT_EQ(ToolChipLabels::chipLabel(QJsonObject{{"name", 7}}), "Tool");
  // A non-object input is the input-free form.
  EXPECT_EQ(ToolChipLabels::chipLabel(QJsonObject{{"name", "move_clip"}, {"input", "x"}}),
            "Moving a clip");
}
