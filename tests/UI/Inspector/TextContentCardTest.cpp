// The content and "starting points" cards: committing the typed words (trim,
// name, no empty steps) and applying a catalogue style to every target, with
// the missing font fetched in the background.

#include "TextInspectorFixture.h"

#include "Engine/TextStyles/TextStyles.h"
#include "UI/Inspector/TextContentCard.h"
#include "UI/Inspector/TextStyleCard.h"
#include "UI/TypeBrowser/StyleCard.h"
#include "UI/TypeBrowser/TextStylePicker.h"

#include <QApplication>

namespace {

using namespace InspectorTest;
using namespace TextInspectorTest;

// Replaces the field's text by typing `typed` (QTest key clicks) and submits
// it with Return.
void typeAndSubmit(TextDraftField& field, const QString& typed) {
  field.setFocus();
  field.selectAll();
  QTest::keyClick(&field, Qt::Key_Delete);
  const QStringList lines = typed.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&field, lines.at(i));
  }
  QTest::keyClick(&field, Qt::Key_Return);
}

TEST_F(TextFixture, CommittedTextIsTrimmedAndNamesTheClip) {
  const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
  // A thumbs-up with a skin-tone modifier, then a flag: one character each.
  const QString emoji = QStringLiteral("\U0001F44D\U0001F3FD");
  const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
  const QString withEmoji = emoji + QStringLiteral("abcdefghijklmnopqrstuvw") + flag + "xyz";
  const struct {
    const char* name;
    QString typed;
    QString stored;
    QString clipName;
  } cases[] = {
      {"outer spaces", "  Hello world  ", "Hello world", "Hello world"},
      {"inner line break kept", " one\ntwo ", "one\ntwo", "one\ntwo"},
      {"thirty characters", thirty, thirty, thirty.left(24)},
      {"emoji count once", withEmoji, withEmoji, emoji + QStringLiteral("abcdefghijklmnopqrstuvw")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MotionClip a = text(QStringLiteral("Old")), other = text(QStringLiteral("Other"));
    a.spec.layers.append(layer(MotionLayer::Kind::text));  // a second text layer
    ProjectState doc;
    doc.motions = {a, other};
    open(doc, {a.id});
    TextDraftField& field = *inspector->contentCard()->field();
    EXPECT_EQ(field.draft(), QStringLiteral("Old"));
    if (c.typed.contains(QChar(0xD83D))) {
      // Key clicks type Latin-1 only: the draft is set, Return submits it.
      field.setPlainText(c.typed);
      QTest::keyClick(&field, Qt::Key_Return);
    } else {
      typeAndSubmit(field, c.typed);
    }
    EXPECT_EQ(undoSteps(), 1);
    for (const MotionLayer& l : clip(a.id).spec.layers) EXPECT_EQ(l.text, c.stored);
    EXPECT_EQ(clip(a.id).name, c.clipName);
    EXPECT_EQ(clip(other.id).name, QStringLiteral("Other"));
    // The field keeps what was typed.
    EXPECT_EQ(field.draft(), c.typed);
  }
}

TEST_F(TextFixture, NothingToCommitRecordsNoStep) {
  MotionClip a = text(QStringLiteral("Caf\u00E9"));
  ProjectState doc;
  doc.motions = {a};
  const struct {
    const char* name;
    QString typed;
  } cases[] = {
      {"spaces and line breaks", " \n  \n "},
      {"the same text", "Caf\u00E9"},
      {"the same text with spaces", "  Caf\u00E9 "},
      {"decomposed form of the same text", "Cafe\u0301"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(doc, {a.id});
    TextDraftField& field = *inspector->contentCard()->field();
    field.setPlainText(c.typed);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_EQ(field.draft(), c.typed);
  }
}

// What is typed reaches the document (and so the canvas) at once, without an
// undo step; the editing ends with Return or by leaving the field, in one
// step whose undo returns to the text it began with.
TEST_F(TextFixture, TypedTextShowsAsTypedAndEndsInOneStep) {
  const struct {
    const char* name;
    bool endByLeaving;
  } cases[] = {{"ended by Return", false}, {"ended by leaving the field", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MotionClip a = text(QStringLiteral("Old"));
    a.name = QStringLiteral("Old");
    ProjectState doc;
    doc.motions = {a};
    open(doc, {a.id});
    TextDraftField& field = *inspector->contentCard()->field();
    QApplication::setActiveWindow(window.get());
    field.setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return field.hasFocus(); }));
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Delete);
    EXPECT_EQ(firstLayer(a.id).text, QStringLiteral("Old")) << "an empty draft shows the old text";
    QTest::keyClicks(&field, QStringLiteral("Ne"));
    EXPECT_EQ(firstLayer(a.id).text, QStringLiteral("Ne"));
    QTest::keyClicks(&field, QStringLiteral("w "));
    EXPECT_EQ(firstLayer(a.id).text, QStringLiteral("New"));
    EXPECT_EQ(clip(a.id).name, QStringLiteral("New"));
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_TRUE(inspector->isPreviewingText());

    if (c.endByLeaving)
      field.clearFocus();
    else
      QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_FALSE(inspector->isPreviewingText());
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(firstLayer(a.id).text, QStringLiteral("New"));
    s.store.undo();
    EXPECT_EQ(firstLayer(a.id).text, QStringLiteral("Old"));
    EXPECT_EQ(clip(a.id).name, QStringLiteral("Old"));
  }
}

// A draft left empty ends where it began, with no step.
TEST_F(TextFixture, AnEmptiedDraftEndsWhereItBegan) {
  MotionClip a = text(QStringLiteral("Caf\u00E9"));
  ProjectState doc;
  doc.motions = {a};
  open(doc, {a.id});
  TextDraftField& field = *inspector->contentCard()->field();
  QApplication::setActiveWindow(window.get());
  field.setFocus();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return field.hasFocus(); }));
  QTest::keyClicks(&field, QStringLiteral("x"));
  field.selectAll();
  QTest::keyClick(&field, Qt::Key_Delete);
  field.clearFocus();
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_EQ(firstLayer(a.id).text, QStringLiteral("Caf\u00E9"));
}

TEST_F(TextFixture, AStyleAppliesToEveryTargetInOneStepAndFetchesItsFont) {
  const std::optional<TextStyles::Style> style = TextStyles::style(QStringLiteral("clean-title"));
  ASSERT_TRUE(style);
  const QString family = style->defaults.value(QStringLiteral("font")).toString();
  ASSERT_FALSE(family.isEmpty());
  MotionClip a = text(), b = text(), c = text();
  for (MotionClip* m : {&a, &b, &c}) m->spec.layers[0].fontName = QStringLiteral("Old Face");
  c.spec.layers[0].x = 0.2;  // a field the style does not name
  ProjectState doc;
  doc.motions = {a, b, c};
  open(doc, {a.id, b.id, c.id});
  TextStylePicker& picker = *inspector->styleCard()->picker();
  StyleCard* chosen = nullptr;
  for (StyleCard* card : picker.cards())
    if (card->style().id == style->id) chosen = card;
  ASSERT_NE(chosen, nullptr);

  QTest::mouseClick(chosen, Qt::LeftButton);
  EXPECT_EQ(undoSteps(), 1);
  for (const QUuid& id : {a.id, b.id, c.id}) {
    MotionLayer expected = clip(id).spec.layers[0];
    EXPECT_EQ(firstLayer(id).fontName, family);
    TextStyles::apply(*style, expected, 1080);
    EXPECT_EQ(firstLayer(id), expected);  // applying again changes nothing
  }
  EXPECT_EQ(firstLayer(c.id).x, 0.2);
  EXPECT_EQ(inspector->appliedStyleID(), style->id);
  EXPECT_TRUE(chosen->isCurrent());
  EXPECT_EQ(installs, QList<Install>({{family, {400, 700}, false}}));

  // Still missing: applying again starts another install; once available, none.
  QTest::mouseClick(chosen, Qt::LeftButton);
  EXPECT_EQ(installs.size(), 2);
  installedFamilies.insert(family);
  QTest::mouseClick(chosen, Qt::LeftButton);
  EXPECT_EQ(installs.size(), 2);
  EXPECT_EQ(undoSteps(), 3);
}

TEST_F(TextFixture, AnUnknownStyleChangesNothing) {
  MotionClip a = text();
  ProjectState doc;
  doc.motions = {a};
  open(doc, {a.id});
  inspector->applyStyle(QStringLiteral("cine-clean"));
  const ProjectState after = s.store.state();
  inspector->applyStyle(QStringLiteral("no-such-style"));
  EXPECT_EQ(s.store.state(), after);
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_EQ(inspector->appliedStyleID(), QStringLiteral("cine-clean"));
}

}  // namespace
