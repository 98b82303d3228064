// The "refine with qor" card: what the agent session is handed for one text
// clip and for a batch, byte for byte, and blank prompts.

#include "TextInspectorFixture.h"

#include "UI/Inspector/RefineContext.h"
#include "UI/Inspector/TextRefineCard.h"

namespace {

using namespace InspectorTest;
using namespace TextInspectorTest;

void typeAndSubmit(RefineField& field, const QString& typed) {
  field.setFocus();
  field.setPlainText(typed);
  QTest::keyClick(&field, Qt::Key_Return);
}

TEST_F(TextFixture, RefiningABatchNamesEveryTargetForOneUpdateTextCall) {
  MotionClip a = text(), b = text();
  ProjectState doc;
  doc.motions = {a, b};
  const QSet<QUuid> targets{a.id, b.id};
  open(doc, targets);
  RefineField& field = *inspector->refineCard()->field();
  typeAndSubmit(field, QStringLiteral("  make them pop \n"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !sent.isEmpty(); }));
  QStringList ids;
  for (const QUuid& id : targets) ids.append(id.toString(QUuid::WithoutBraces).toUpper());
  EXPECT_EQ(sent.at(0).prompt, QStringLiteral("make them pop"));
  EXPECT_EQ(sent.at(0).context,
            QStringLiteral("The user selected 2 text clips and is refining them together (ids: ") +
                ids.join(QStringLiteral(", ")) +
                QStringLiteral(
                    "). Apply the change to all of them in one update_text call using textIds."));
  EXPECT_EQ(sent.at(0).contextLabel, QStringLiteral("2 text clips"));
  EXPECT_TRUE(field.toPlainText().isEmpty());
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(TextFixture, RefiningOneClipNamesItSafely) {
  const struct {
    const char* name;
    QString clipName;
    QString quoted;
  } cases[] = {
      {"plain", "Opening, \"quoted\"", "Opening, \"quoted\""},
      {"line breaks and curly quotes", "Big\nline \u201Cone\u201D", "Big line \"one\""},
      {"long", QString(100, QLatin1Char('x')), QString(80, QLatin1Char('x'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    MotionClip a = text();
    a.name = c.clipName;
    ProjectState doc;
    doc.motions = {a};
    open(doc, {a.id});
    typeAndSubmit(*inspector->refineCard()->field(), QStringLiteral("warmer"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !sent.isEmpty(); }));
    EXPECT_EQ(sent.at(0).context, QStringLiteral("The user is refining the text clip \u201C") +
                                      c.quoted + QStringLiteral("\u201D (id ") +
                                      a.id.toString(QUuid::WithoutBraces).toUpper() +
                                      QStringLiteral("). Use update_text."));
    EXPECT_EQ(sent.at(0).contextLabel, c.quoted);
  }
}

TEST_F(TextFixture, RefiningWithoutTargetsNamesTheInspectedClip) {
  MotionClip a = text(QStringLiteral("Lonely"));
  ProjectState doc;
  doc.motions = {a};
  open(doc, {}, a.id);
  EXPECT_EQ(TextRefine::request({}, a.name, a.id).label, QStringLiteral("Lonely"));
  typeAndSubmit(*inspector->refineCard()->field(), QStringLiteral("bolder"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !sent.isEmpty(); }));
  EXPECT_TRUE(sent.at(0).context->startsWith(
      QStringLiteral("The user is refining the text clip \u201CLonely\u201D")));
}

TEST_F(TextFixture, ABlankPromptSendsNothingAndKeepsTheField) {
  MotionClip a = text();
  ProjectState doc;
  doc.motions = {a};
  open(doc, {a.id});
  RefineField& field = *inspector->refineCard()->field();
  typeAndSubmit(field, QStringLiteral(" \n\t "));
  QTest::qWait(20);
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_FALSE(session->isRunning());
  EXPECT_EQ(field.toPlainText(), QStringLiteral(" \n\t "));
  // Shift+Return breaks the line instead of sending.
  field.clear();
  QTest::keyClicks(&field, QStringLiteral("one"));
  QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(&field, QStringLiteral("two"));
  EXPECT_TRUE(sent.isEmpty());
  QTest::keyClick(&field, Qt::Key_Return);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !sent.isEmpty(); }));
  EXPECT_EQ(sent.at(0).prompt, QStringLiteral("one\ntwo"));
}

}  // namespace
