// The system prompt carries every rule and number the agent is held to, in
// its sections and order, with the motion control fields generated in.

#include "Agent/Tools/AgentTools.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString& prompt() { return AgentTools::systemPrompt(); }

// The fields sentence as the motion model's present sets produce it.
const char* kFieldSentence =
    "Number fields: backgroundCornerRadiusRel, backgroundOpacity, backgroundPaddingRel, blur, "
    "childTimeOffsetSec, cornerRadiusRel, countEndSec, countFrom, countStartSec, countTo, depth, "
    "glowOpacity, glowRadius, gradientAngleDeg, heightRel, letterDurSec, letterRise, "
    "letterStaggerSec, letterStartSec, lineSpacingRel, maxWidthRel, motionBlurSamples, opacity, "
    "perspective, repeatCount, repeatDelaySec, repeatScatter, rotationDeg, rotationXDeg, "
    "rotationYDeg, scale, scaleX, scaleY, shadowOpacity, shadowRadius, shadowX, shadowY, sizeRel, "
    "strokeWidth, strokeWidthRel, tracking, trim, unitDurSec, unitStaggerSec, unitStartSec, "
    "widthRel, x, y. String fields: alignment, anchor, backgroundHex, blend, chromaKeyHex, "
    "colorHex, delivery, fontName, fontWeight, glowColorHex, gradientColorHex, karaokeColorHex, "
    "shadowColorHex, strokeColorHex, text, unit. Spec fields (no layerIndex): background, "
    "durationSeconds. Expose what a designer would want on THIS piece";

}  // namespace

TEST(SystemPrompt, IsBuiltOnceAndStable) {
  const QString first = prompt();
  EXPECT_EQ(first, AgentTools::systemPrompt());
  EXPECT_EQ(&prompt(), &AgentTools::systemPrompt());
  // Of the order of 69,000 characters: head, generated field lists, tail.
  const double expected = 30942 + 878 + 37326;
  EXPECT_NEAR(first.size(), expected, expected * 0.03) << first.size();
}

TEST(SystemPrompt, OpensAndClosesWithItsFixedSentences) {
  EXPECT_TRUE(prompt().startsWith(
      "You are qor, an expert video editor agent inside the qor editing app on Linux."));
  EXPECT_TRUE(
      prompt().endsWith("Overlays are verified with capture_frame at a covered moment: the "
                        "texture shows over the footage, not a black or white card replacing it."));
}

TEST(SystemPrompt, EmbedsTheControlFieldsSorted) {
  EXPECT_TRUE(prompt().contains(QString::fromUtf8(kFieldSentence)));
  EXPECT_EQ(prompt().count("Number fields: "), 1);
}

TEST(SystemPrompt, SectionsComeInOrder) {
  const QStringList headings = {
      "\nPrinciples:\n",
      "\nMotion graphics:\n",
      "\nGenerative transitions:\n",
      "\nGenerative footage:\n",
      "\nVoice:\n",
      "\nBrand:\n",
      "\nTime and layers — the physics of the timeline:\n",
      "\nAdditive briefs (\"make this interesting\", \"make it punchy\", \"polish this\", \"do "
      "something cool with it\"):\n",
      "\nLong footage and story edits (\"edit my vlog\", \"make this tell a story\", \"cut this "
      "down to N minutes\"):\n",
      "\nPLAN FIRST for long-footage and story edits (a whole card, \"edit my vlog\", \"make this "
      "tell a story\", any creative brief on more than a few minutes of material):\n",
      "\nBig library jobs (\"here's my whole card, edit it like a ___ video\") — the end-to-end "
      "playbook:\n",
      "\nTranscript editing:\n",
      "\nVideo and audio linking:\n",
      "\nTimeline structure:\n",
      "\nColor grading — work like a colorist, in this order:\n",
      "\nColor grading, past the basics — the look chain (add_clip_effect):\n",
      "\nSubjects — masking people and things (this is core; do it without hesitation):\n",
      "\nCreative packs, overlays and assets on disk",
  };
  qsizetype at = 0;
  for (const QString& h : headings) {
    const qsizetype found = prompt().indexOf(h);
    EXPECT_GT(found, at) << qPrintable(h);
    at = std::max(at, found);
  }
}

// Each rule's numbers and names, by section. A missing entry means the model
// is no longer told that rule.
TEST(SystemPrompt, HoldsEveryRuleAndNumber) {
  const QList<QStringList> checklist = {
      // Principles
      {"analyze_reference (url, path or mediaId)",
       "save_style_profile",
       "activeLook",
       "textStyleID",
       "match_grade",
       "screenContent",
       "gapReport",
       "compare_to_reference at two or three moments",
       "hookSeconds",
       "wordsPerMinute",
       "understood.shotMap",
       "hook/setup/demo/reveal/payoff/cta/broll",
       "understand:true",
       "understand:false",
       "frameExact: true",
       "measuredLocally: false",
       "score_fidelity",
       "overall >= 0.85",
       "worst[0]",
       "retryable: false",
       "disk_full",
       "disk_not_writable",
       "up to 8 video tracks",
       "up to 8 audio tracks",
       "Gaps render black",
       "web_search",
       "motionClips",
       "40-52 px",
       "shadowRadius 10-16",
       "shadowOpacity 0.5-0.7",
       "backgroundOpacity 0.55-0.75",
       "tracking 0.05-0.12",
       "renderSize",
       "3 or more lines",
       "90 %",
       "y 0.8-0.88",
       "textIds",
       "clampedBySec",
       "verify_timeline is the truth",
       "batches of 10-15 tool calls",
       "no em dashes",
       "<selection>"},
      // Motion graphics
      {"(they show in olive",
       "TEMPLATES FIRST",
       "text/subtext/colorHex/logoAssetId",
       "DERIVE, DON'T INVENT",
       "#0A0A0A at 0.7-0.85",
       "x 0.1, widthRel 0.8",
       "window.qor = {t, frame, fps, duration, width, height}",
       "window.onQorFrame",
       "qor-asset://ASSET_ID",
       "data-qor-text",
       "--qor-accent",
       "web-not-editable",
       "280 px tiles",
       "lift_reference_element",
       "scaffold_from_study(studyId, lifted:{…})",
       "compare_motion_to_reference(clipId, studyId)",
       "data-qor-overrides",
       "childTimeOffsetSec = the scene's start",
       "2-3 words",
       "\"Split into scenes\"",
       "400 px wide",
       "110-150 px",
       "45-70 %",
       "scale 0.5 to 0.64",
       "10-14 characters a second",
       "0.5-0.8 s and shrink 6 %",
       "50-150 ms a frame",
       "webBake",
       "FRAMING",
       "TOO SMALL",
       "22 px labels, a 56 px pill",
       "count: 30",
       "perspective 1.6",
       "motionBlurSamples (default 0; 2-8",
       "overshootBy (overshoot only, e.g. 0.08",
       "springDamping (default 10)",
       "springStiffness (default 100)",
       "wiggleHz (default 12)",
       "wiggleAmount (default 0.02",
       "strokeWidthRel (default 0.006",
       "up to 3 deep",
       "repeatScale (multiplied per copy; 0.94 recedes)",
       "repeatOpacity (0.85",
       "isMaskSource",
       "heightRel about 0.006",
       "depth: 0 is stuck to the screen",
       "0.3-0.6 is background parallax",
       "1.02-1.05 over 0.8-2.5 s",
       "0.03 / 0.08 / 0.15",
       "unitDurSec defaults to 0.45",
       "grain 0.15-0.35, glow 0.2-0.6, glowRadius 24",
       "from 0.035 to 0.197",
       "N x frameHeight/270",
       "overshootBy 0.04-0.10",
       "6-10 frames (0.2-0.33 s)",
       "10-18 frames (0.33-0.6 s)",
       "15-24 frames (0.5-0.8 s)",
       "60-70 %",
       "2-4 times longer",
       "(T - D) / (N - 1)",
       "1-4 frames per item",
       "at least 0.6 s",
       "6-12 elements",
       "5 % safe margins",
       "0.12-0.25 of the frame height",
       "sizeRel 0.035",
       "static-layer",
       "hard-stop",
       "unsettled-spring",
       "off-frame",
       "software-in-rects",
       "ui-in-rects",
       "\"/layers/-\"",
       "\"punch\"",
       "\"whisper\"",
       "\"maskReveal\"",
       "\"letters\"",
       "\"grow\"",
       "countPrefix",
       "bars (4 beats)",
       "springDamping about 13, stiffness about 160",
       "COMPOSE, DON'T ENUMERATE",
       "SAY YES TO THE WILD ASK",
       "chromaKeyHex",
       "12-frame contact sheet",
       "deadPercent < 30",
       "At most two correction passes",
       "3-6 controls",
       "[1,0]"},
      // Generative transitions and footage, voice, brand
      {"generate_transition", "preview_cut", "1-2 sentences", "about a minute",
       "quality \"cinematic\"", "refine_transition", "timeShift", "generate_video", "withSound",
       "fix_spoken_line", "about 2.5 minutes", "clone_voice_from_clip", "fitSeconds",
       "set_brand_kit", "accentHex", "musicStyle", "logoAssetId"},
      // Time and layers
      {"STRUCTURE FIRST, DECORATE LAST", "snappedToSpeech", "snappedToSpeechGapAt",
       "WHOLE THOUGHTS", "0.5-1 s straddling", "set_clip_blend \"screen\"", "set_clip_audio",
       "undo/redo",
       "Declaring done with gaps or missing asks is the worst failure this product can make."},
      // Additive briefs
      {"about 0.8 s",
       "2-5 seconds",
       "scale 1.08-1.2",
       "{toScale: 1.08}",
       "add_captions_from_transcript",
       "karaoke-pop",
       "title, lowerThird, caption, quote, stat",
       "qorFonts",
       "Anton, Fraunces or Bebas Neue",
       "widthMax 4",
       "thicknessMin 7",
       "widthMin 7",
       "At most two families",
       "fontWarning",
       "4-6 alternatives",
       "1.5-2.5x",
       "close_gaps",
       "about 0.35",
       "2 s fadeOut",
       "Exactly one generate_music per bed",
       "intro/build/drop/outro",
       "about 2 minutes",
       "60 percent",
       "totalDurationSeconds",
       "best 30 percent"},
      // Story edits, plan first, big library jobs
      {"4-8 beats",
       "20-40 %",
       "{mediaId, sourceStartSec, sourceEndSec}",
       "jumpCuts",
       "20-35 thumbnails",
       "Vavoz",
       "attach_source",
       "find_moments {query, said?}",
       "assemble_from_story",
       "coverage",
       "transcribe:true",
       "delegate_research",
       "3-5 clips",
       "[startSec-endSec]",
       "about 2500 words",
       "80 percent",
       "within about 10 percent of 6:00",
       "get_footage_notes {all:true}",
       "index_footage",
       "search_footage",
       "at least 60 lines and 10 timecodes",
       "PLAN_COMPLETE",
       "END THE TURN",
       "\"Approve plan\"",
       "approve_plan",
       "plan_not_approved",
       "ref 3",
       "within 20 %",
       "Hook 0:00.00-0:02.40",
       "within half a second",
       "get_plan",
       "1) Ingest",
       "6) Verify",
       "quantize_cuts_to_beats",
       "a cut every 2-4 s",
       "a hook inside 3 seconds",
       "auto-extends"},
      // Transcript editing, linking, timeline structure
      {"[text, startSeconds, endSeconds]", "about 0.05 s wide", "over about 0.8 s",
       "isolate_voice_on_clip", "find_repeated_takes", "hairline fades", "descending",
       "linkedAudioGroup/linkedVideoGroup", "unlink_clip", "link_clips", "magneticPrimary",
       "0.3-0.7 s", "add_marker", "set_in_out", "split_audio"},
      // Colour, look chain, subjects
      {"target 'all'",
       "faces 50-70 IRE",
       "interiors 35-45",
       "moody 25-35",
       "skin.offset within ±6",
       "5-10 filmic, 0-3 punchy",
       "88-96",
       "matchClipId",
       "amounts 12-30",
       "#1E6F7A",
       "#F2B77A",
       "maskKind 'colorRange'",
       "skinProtect 60-80",
       "under 3 is one picture, 3-6 close, over 8",
       "referenceWarnings",
       "measured.colour.looks",
       "±0.7 stop",
       "measured.colour.texture",
       "matchTexture",
       "2.39 letterbox",
       "texture:true",
       "satScale below 1",
       "[{0,0.015},{0.435,0.44},{0.78,0.75},{1,0.92}]",
       "0.01-0.03",
       "-0.2 to -0.5",
       "grain 20-40",
       "halation amount 30-50",
       "chromaAb 2-6 px",
       "grade, then curves, then hueShift, then character",
       "maskInverted",
       "'foreground' mode",
       "grade_subject",
       "behindSubject true",
       "fontSize 140-260",
       "detect_subjects",
       "0.05-0.15"},
      // Creative packs
      {"/media/<user>, /run/media/<user>, /mnt", "import_lut", "lutMix around 60-80", "'multiply'",
       "grain usually 0.3-0.6"},
  };
  for (const QStringList& section : checklist) {
    for (const QString& fact : section) EXPECT_TRUE(prompt().contains(fact)) << qPrintable(fact);
  }
}

TEST(SystemPrompt, StatesLinuxFacts) {
  EXPECT_FALSE(prompt().contains("macOS"));
  EXPECT_FALSE(prompt().contains("/Volumes"));
  EXPECT_FALSE(prompt().contains("Library/Application Support"));
  EXPECT_FALSE(prompt().contains("WebKit"));
}
