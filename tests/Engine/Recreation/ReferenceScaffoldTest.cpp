#include "Engine/Recreation/ReferenceScaffold.h"
#include "Engine/WebMotion/WebSlots.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

namespace RS = ReferenceScaffold;
namespace MT = ReferenceMotionTrace;

// A reading whose only frame is its settled frame.
RS::Input withFrame(const RS::Frame& frame, int width = 1920, int height = 1080) {
  RS::Input in;
  in.width = width;
  in.height = height;
  in.duration = 2;
  in.vision = RS::Vision{{frame}, frame};
  return in;
}

RS::Text text(const QString& words, QorPixels::Box box = {0.1, 0.1, 0.3, 0.1}) {
  RS::Text t;
  t.text = words;
  t.box = box;
  t.sizeRel = 0.05;
  t.weight = "bold";
  t.style = "sans";
  t.color = "#FFFFFF";
  t.align = "left";
  return t;
}

QString rootVariables(const QString& html) {
  static const QRegularExpression root(QStringLiteral(":root\\{([^}]*)\\}"));
  return root.match(html).captured(1);
}

TEST(ReferenceScaffold, EmptyStudyIsPaperAndInkOnAnEmptyStage) {
  const RS::Output out = RS::build(RS::Input{});
  EXPECT_EQ(rootVariables(out.html), "--qor-paper:#111111;--qor-ink:#F1ECE5");
  EXPECT_EQ(out.background, "#111111");
  EXPECT_TRUE(out.notes.isEmpty());
  EXPECT_TRUE(out.html.contains("background:var(--qor-paper);overflow:hidden"));
  EXPECT_TRUE(out.html.contains("<div id=\"stage\">\n\n</div>\n<script>\n\n</script>"));
  EXPECT_FALSE(out.html.contains("<link", Qt::CaseInsensitive));
  // The colour slots the web layer finds are exactly the two.
  const QList<WebSlots::ColorSlot> found = WebSlots::colorSlots(out.html);
  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found[0].name, "paper");
  EXPECT_EQ(found[1].name, "ink");
}

TEST(ReferenceScaffold, FootageBackgroundMakesTheDocumentTransparent) {
  RS::Frame frame;
  frame.background = {"video", {"#223344"}};
  frame.texts = {text("Title")};
  RS::Output out = RS::build(withFrame(frame));
  EXPECT_TRUE(out.html.contains("background:transparent;overflow:hidden"));
  EXPECT_EQ(out.background, "transparent");
  ASSERT_FALSE(out.notes.isEmpty());
  EXPECT_TRUE(
      out.notes.first().startsWith("background: the reference's graphics sit over footage"));

  // A photo covering more than 0.8 of the frame does the same and is not
  // drawn; exactly 0.8 is an ordinary picture.
  RS::Frame photo;
  photo.background = {"flat", {"#223344"}};
  photo.pictures = {{"photo", {0, 0, 0.9, 0.9}, "a street", true}};
  out = RS::build(withFrame(photo));
  EXPECT_EQ(out.background, "transparent");
  EXPECT_FALSE(out.html.contains("data-qor=\"Photo 1\""));
  photo.pictures[0].box = {0, 0, 0.8, 1.0};
  out = RS::build(withFrame(photo));
  EXPECT_EQ(out.background, "#223344");
  EXPECT_TRUE(out.html.contains("data-qor=\"Photo 1\""));
}

TEST(ReferenceScaffold, UntrackedEntrancesShareOneKeyframesRule) {
  RS::Frame frame;
  frame.background = {"flat", {"#FAFAFA"}};
  frame.shapes = {{
                      "card",
                      {0.1, 0.1, 0.2, 0.2},
                      "#FF0000",
                      0.01,
                      std::nullopt,
                      false,
                  },
                  {"card", {0.6, 0.1, 0.2, 0.2}, "#00FF00", 0.01, std::nullopt, false}};
  frame.pictures = {{"icon", {0.1, 0.6, 0.2, 0.2}, "a cup", false}};
  RS::Input in = withFrame(frame);
  MT::Trace trace;
  auto track = [](QorPixels::Box box, double appears) {
    MT::Track t;
    t.settled = box;
    t.appears = appears;
    return t;
  };
  trace.tracks = {track({0.1, 0.1, 0.2, 0.2}, 0.2), track({0.6, 0.1, 0.2, 0.2}, 0.4),
                  track({0.1, 0.6, 0.2, 0.2}, 0.6)};
  trace.anchor = {0.5, 0.5};
  in.motion = trace;
  RS::Output out = RS::build(in);
  EXPECT_EQ(out.html.count("@keyframes in-faderise{"), 1) << out.html.toStdString();
  for (const char* delay : {"0.2s", "0.4s", "0.6s"})
    EXPECT_TRUE(
        out.html.contains(QStringLiteral("animation:in-faderise 0.45s cubic-bezier(.2,.8,.2,1) ") +
                          delay + " forwards"))
        << delay;

  // A measured entrance keeps at least 0.15 s; an unknown easing is ease-out.
  trace.tracks[0].entrance = MT::Entrance{0.3, 0.1, "slide-from-left", "spring", 0.2, 0};
  in.motion = trace;
  out = RS::build(in);
  EXPECT_TRUE(
      out.html.contains("animation:in-slidefromleft 0.15s cubic-bezier(.2,.8,.2,1) 0.3s forwards"));
  EXPECT_TRUE(
      out.html.contains("@keyframes in-slidefromleft{from{opacity:0;transform:translateX(-40px)}"));
}

TEST(ReferenceScaffold, TextIsPlacedSizedEscapedAndLabelled) {
  RS::Frame frame;
  RS::Text small = text("Salt & Pepper <3");
  small.sizeRel = 0.005;
  RS::Text centred = text("Centre", {0.25, 0.5, 0.5, 0.1});
  centred.align = "center";
  frame.texts = {small, centred};
  const RS::Output out = RS::build(withFrame(frame, 1920, 1080));
  EXPECT_TRUE(out.html.contains("font-size:12.0px")) << out.html.toStdString();
  EXPECT_TRUE(out.html.contains(">Salt &amp; Pepper &lt;3</div>"));
  EXPECT_TRUE(out.html.contains("data-qor-text=\"Salt &amp; Pepper\""));
  EXPECT_TRUE(out.html.contains("left:960.0px"));
  EXPECT_TRUE(out.html.contains("transform:translateX(-50%)"));
  const QList<WebSlots::TextSlot> found = WebSlots::textSlots(out.html);
  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found[0].value, "Salt & Pepper <3");
  EXPECT_TRUE(out.notes.last().startsWith("type: 2 text block(s)"));

  struct {
    const char* in;
    const char* label;
  } labels[] = {{"Salt & Pepper <3", "Salt & Pepper"},
                {"  \"\" \" ", "Text"},
                {"one\ntwo  three four", "one two three"},
                {"say \"hi\"", "say hi"}};
  for (const auto& c : labels) EXPECT_EQ(RS::label(c.in), c.label) << c.in;
}

TEST(ReferenceScaffold, ReadingTextCannotBreakOutOfTheDocument) {
  const QString evil = R"("><script>alert(1)</script>)";
  RS::Frame frame;
  frame.background = {evil, {evil, "#000000"}};
  RS::Text t = text(evil);
  t.color = evil;
  t.align = evil;
  t.style = evil;
  t.weight = evil;
  frame.texts = {t};
  frame.shapes = {{evil, {0.1, 0.1, 0.2, 0.2}, evil, 0.01, evil, true}};
  frame.pictures = {{evil, {0.5, 0.5, 0.2, 0.2}, evil, true},
                    {evil, {0.5, 0.1, 0.2, 0.2}, evil, false}};
  RS::Input in = withFrame(frame);
  in.lifted = {{0, evil}};
  const RS::Output out = RS::build(in);
  EXPECT_FALSE(out.html.contains("<script>alert")) << out.html.toStdString();
  EXPECT_FALSE(out.html.contains("\"><script")) << out.html.toStdString();
  EXPECT_EQ(out.html.count("<script>"), 1);
  // Bad colours and alignments fall back with a note each.
  EXPECT_EQ(rootVariables(out.html),
            "--qor-paper:#111111;--qor-ink:#F1ECE5;--qor-shape0:#F1ECE5;--qor-text0:#F1ECE5");
  EXPECT_TRUE(out.html.contains("text-align:left;"));
  EXPECT_FALSE(out.html.contains("border:2px solid"));
  EXPECT_FALSE(out.html.contains("qor-asset://"));
  EXPECT_TRUE(out.html.contains("data-qor=\"Scriptalert1script 1\""));
  const QStringList expectedNotes = {"paper:",         "shape 1 fill:", "shape 1 stroke:",
                                     "text 1 colour:", "text 1: align", "picture 1: lifted[0]"};
  for (const QString& start : expectedNotes) {
    bool found = false;
    for (const QString& note : out.notes) found = found || note.startsWith(start);
    EXPECT_TRUE(found) << start.toStdString();
  }
}

TEST(ReferenceScaffold, LiftedPicturesLoadFromTheLibraryElsePlaceholders) {
  RS::Frame frame;
  frame.pictures = {{"logo", {0.1, 0.1, 0.2, 0.2}, "a red fox", true}};
  RS::Input in = withFrame(frame);
  RS::Output out = RS::build(in);
  EXPECT_TRUE(out.html.contains("border:2px dashed"));
  ASSERT_EQ(out.notes.size(), 1);
  EXPECT_TRUE(out.notes[0].startsWith("picture 1: logo “a red fox” should be LIFTED"));
  EXPECT_TRUE(out.notes[0].contains("pictureIndex: 0) then pass lifted[0]"));
  in.lifted = {{0, "{0f8fad5b-d9cb-469f-a165-70867728950e}"}};
  out = RS::build(in);
  EXPECT_TRUE(out.html.contains(
      "<img data-qor=\"Logo 1\" src=\"qor-asset://0F8FAD5B-D9CB-469F-A165-70867728950E\""));
  EXPECT_TRUE(out.notes.isEmpty());
}

TEST(ReferenceScaffold, MeasuredCameraEndsAtTheRestState) {
  RS::Input in;
  in.duration = 0.8;
  MT::Trace trace;
  trace.anchor = {0.5, 0.5};
  trace.camera = {{0, 1.0, 0.0, 0.0}, {0.4, 0.9, 0.01, 0.0}, {0.8, 0.8, 0.02, 0.01}};
  in.motion = trace;
  RS::Output out = RS::build(in);
  EXPECT_TRUE(
      out.html.contains("{0.0%{transform:translate(-38.4px,-10.8px) scale(1.250)}"
                        "50.0%{transform:translate(-19.2px,-10.8px) scale(1.125)}"));
  EXPECT_TRUE(out.html.contains("100.0%{transform:translate(0.0px,0.0px) scale(1.000)}}"))
      << out.html.toStdString();
  EXPECT_TRUE(
      out.html.contains("#stage{transform-origin:960.0px 540.0px;animation:camera 0.8s "
                        "linear forwards}"));
  ASSERT_EQ(out.notes.size(), 1);
  EXPECT_TRUE(out.notes[0].startsWith("camera: the stage starts at x1.25 and settles at x1"));

  // Below every threshold nothing is written.
  trace.camera = {{0, 1.0, 0, 0}, {0.8, 1.1, 0.02, 0.02}};
  in.motion = trace;
  out = RS::build(in);
  EXPECT_FALSE(out.html.contains("@keyframes camera"));
  EXPECT_TRUE(out.notes.isEmpty());

  // A lost anchor sketches only the total change, within the duration.
  in.duration = 1.2;
  trace.camera = {{0.2, 0.5, 0, 0}, {0.6, 0.5, 0, 0}};
  trace.cameraLostAt = 0.3;
  in.motion = trace;
  out = RS::build(in);
  EXPECT_TRUE(out.html.contains(
      "@keyframes camera{0%,16.7%{transform:scale(2.000)}100.0%,100%{transform:scale(1)}}"))
      << out.html.toStdString();
  EXPECT_TRUE(out.notes[0].startsWith("camera: SKETCHED"));
}

TEST(ReferenceScaffold, ExitIsAWipeOnlyWhenMostElementsLeaveAndThePictureEmpties) {
  RS::Input in;
  in.duration = 3;
  MT::Trace trace;
  trace.anchor = {0.5, 0.5};
  trace.cuts = {0.5};
  for (int i = 0; i < 5; ++i) {
    MT::Track t;
    t.settled = {0.1 * i, 0.1, 0.05, 0.05};
    trace.tracks << t;
  }
  trace.tracks[0].leaves = 2.4;
  trace.tracks[1].leaves = 2.0;
  trace.tracks[2].leaves = 2.2;
  trace.tracks[3].leaves = 0.3;  // before the cut: not counted
  trace.countCurve = {{0.2, 30}, {1.0, 10}, {2.0, 6}, {2.8, 2}};
  in.motion = trace;
  RS::Output out = RS::build(in);
  EXPECT_TRUE(out.html.contains("animation:out .45s cubic-bezier(.6,0,.9,.4) 2.2s forwards"));
  ASSERT_EQ(out.notes.size(), 1);
  EXPECT_TRUE(out.notes[0].startsWith("elements leave around 2.20s"));

  trace.tracks[0].leaves.reset();
  in.motion = trace;
  out = RS::build(in);
  EXPECT_FALSE(out.html.contains("id=\"exit\""));
  ASSERT_EQ(out.notes.size(), 1);
  EXPECT_TRUE(out.notes[0].startsWith("2 of 5 tracked elements leave"));
}

TEST(ReferenceScaffold, NumberText) {
  struct {
    double in;
    const char* out;
  } cases[] = {{2, "2"}, {0.5, "0.5"}, {0.45, "0.45"}, {1.239, "1.24"}, {10, "10"},
               {0, "0"}, {100, "100"}, {-0.001, "0"},  {-1.5, "-1.5"},  {0.004, "0"}};
  for (const auto& c : cases) EXPECT_EQ(RS::fmt(c.in), c.out) << c.in;
}

QorPixels::Trace lineArt(int nodes) {
  QorPixels::Trace trace;
  trace.isLineArt = true;
  trace.strokeWidth = 0.0005;
  for (int i = 0; i < nodes; ++i) trace.nodes.push_back({0.1 + 0.2 * i, 0.5, 0.01, std::nullopt});
  for (int i = 1; i < nodes; ++i)
    trace.edges.push_back({i - 1, i, i == 2 ? std::optional(true) : std::nullopt});
  return trace;
}

TEST(ReferenceScaffold, LineArtDrawsInMeasuredOrder) {
  RS::Input in;
  in.width = 1920;
  in.height = 1080;
  in.duration = 2;
  in.shotStart = 10;
  for (double s : {10.0, 10.5, 11.0, 11.5, 12.0}) {
    QorPixels::Tile tile;
    tile.seconds = s;
    tile.background = "#FFFFFF";
    tile.ink = "#000000";
    in.study.tiles.push_back(tile);
  }
  // Two nodes: nothing at all.
  in.study.trace = lineArt(2);
  RS::Output out = RS::build(in);
  EXPECT_FALSE(out.html.contains("id=\"trace\""));
  EXPECT_TRUE(out.html.contains("<script>\n\n</script>"));
  EXPECT_TRUE(out.notes.isEmpty());

  QorPixels::Trace trace = lineArt(3);
  trace.nodes[0].appearsAtTile = 2;
  trace.nodes[1].appearsAtTile = 0;
  trace.edges.push_back({0, 7, std::nullopt});  // no such node: left out
  in.study.trace = trace;
  // A reliable track with an entrance sitting on node 1 measures its arrival.
  MT::Trace motion;
  motion.anchor = {0.5, 0.5};
  MT::Track onNode;
  onNode.settled = {0.3 - 0.005, 0.5 - 0.01, 0.01, 0.02};
  onNode.appears = 0.8;
  onNode.entrance = MT::Entrance{0.8, 0.2, "pop", "overshoot", 0, 0};
  motion.tracks = {onNode};
  in.motion = motion;
  out = RS::build(in);
  EXPECT_TRUE(out.html.contains(
      "<svg id=\"trace\" width=\"1920\" height=\"1080\" style=\"position:absolute;inset:0\" "
      "data-qor=\"Structure\"></svg>"));
  EXPECT_TRUE(
      out.html.contains("const NODES=[[0.1,0.5,0.01,2,null],[0.3,0.5,0.01,0,0.8],"
                        "[0.5,0.5,0.01,4,null]], EDGES=[[0,1,0],[1,2,1]], "
                        "TILES=[0,0.5,1,1.5,2], W=1920, H=1080;"))
      << out.html.toStdString();
  EXPECT_TRUE(out.html.contains("const SWI = 0.54, SW = 1.2;"));
  EXPECT_TRUE(out.html.contains("window.onQorFrame"));
  EXPECT_EQ(out.notes.last(),
            "structure: 3 traced nodes and 2 edges drawn in measured arrival order (inferred "
            "edges thinner)");

  // An unreliable trace measures nothing, even on the node.
  motion.reliable = false;
  in.motion = motion;
  EXPECT_TRUE(RS::build(in).html.contains("[0.3,0.5,0.01,0,null]"));

  // Without tiles every node is taken to be there from the first frame.
  in.study.tiles.clear();
  out = RS::build(in);
  EXPECT_TRUE(out.html.contains("[0.1,0.5,0.01,0,null]"));
  EXPECT_TRUE(out.html.contains("TILES=[0]"));
}

// Nodes on lettering the reading found are letters the pixel study took
// for dots: they and their edges are left out of the drawn structure.
TEST(ReferenceScaffold, LineArtLeavesOutNodesOnTheReadLettering) {
  QorPixels::Trace trace = lineArt(4);  // nodes at x 0.1, 0.3, 0.5, 0.7 on y 0.5
  struct Case {
    const char* name;
    QorPixels::Box title;
    const char* nodes;  // what the layer draws; empty: no layer
    const char* edges;
  } cases[] = {
      {"a title over the second node",
       {0.25, 0.45, 0.1, 0.08},
       "[[0.1,0.5,0.01,0,null],[0.5,0.5,0.01,0,null],[0.7,0.5,0.01,0,null]]",
       "[[1,2,0]]"},
      {"a title just clear of every node",
       {0.32, 0.3, 0.16, 0.1},
       "[[0.1,0.5,0.01,0,null],[0.3,0.5,0.01,0,null],[0.5,0.5,0.01,0,null],"
       "[0.7,0.5,0.01,0,null]]",
       "[[0,1,0],[1,2,1],[2,3,0]]"},
      {"a title over two nodes leaves too few", {0.05, 0.45, 0.3, 0.1}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RS::Frame frame;
    frame.texts = {text("BOLD NEWS", c.title)};
    RS::Input in = withFrame(frame);
    in.study.trace = trace;
    const RS::Output out = RS::build(in);
    if (QString(c.nodes).isEmpty()) {
      EXPECT_FALSE(out.html.contains("id=\"trace\""));
      continue;
    }
    EXPECT_TRUE(out.html.contains(QStringLiteral("const NODES=") + c.nodes +
                                  QStringLiteral(", EDGES=") + c.edges))
        << out.html.toStdString();
  }
}

TEST(ReferenceScaffold, FontsAreNamedForTheCallerAndFallBackWithANote) {
  RS::Frame frame;
  RS::Text script = text("Hello");
  script.style = "script";
  RS::Text mono = text("Code");
  mono.style = "mono";
  frame.texts = {script, mono};
  RS::Input in = withFrame(frame);
  RS::Output out = RS::build(in);
  EXPECT_EQ(out.families, (QStringList{"Inter", "Caveat", "JetBrains Mono"}));
  EXPECT_TRUE(out.html.contains("font-family:&#39;Caveat&#39;,cursive"));
  in.fontFallbacks = {{"Caveat", "Inter"}};
  out = RS::build(in);
  EXPECT_EQ(out.families, (QStringList{"Inter", "JetBrains Mono"}));
  EXPECT_FALSE(out.html.contains("Caveat"));
  bool noted = false;
  for (const QString& note : out.notes) noted = noted || note.startsWith("fonts: Caveat cannot");
  EXPECT_TRUE(noted);
}

}  // namespace
