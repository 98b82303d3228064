// "write_plan", "get_plan", "approve_plan", "list_skills", "read_skill" and
// the plan file beside the project.

#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/Executor/Tools/Support/PlanSidecar.h"
#include "Agent/Executor/Tools/Support/PlanValidator.h"
#include "Agent/Skills/SkillLibrary.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/RecentProjects.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include "Agent/Executor/Tools/ToolHarness.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using namespace tooltest;

// A plan with every decision, a kill list and the closing line, `nonBlank`
// non-blank lines and `timecodes` timecodes.
QString planText(int nonBlank, int timecodes) {
  QStringList lines = {
      "Story: the payoff lands in the last beat.",
      "Cut on the downbeat.",
      "Rhythm: hold the wide.",
      "Sound: room ambience under.",
      "Music: a low score.",
      "Colour grade: warm.",
      "Captions: burned in.",
      "Ending: the final shot.",
      "Kill list: reject the blurry take.",
  };
  for (int i = 0; lines.size() < nonBlank - 1; ++i)
    lines.append(i < timecodes ? QStringLiteral("Shot at 0:%1").arg(10 + i)
                               : QStringLiteral("Beat number %1").arg(i));
  lines.append(QStringLiteral("PLAN_COMPLETE"));
  return lines.join(u'\n');
}

const QString kValid = planText(70, 12);

TEST(WritePlan, StoresEveryVerdictAndNamesItsIssues) {
  struct Case {
    const char* name;
    QString markdown;
    int violations;  // -1: refused input
  };
  const Case cases[] = {
      {"valid", "\n  " + kValid + "  \n", 0},
      {"one issue", planText(70, 3), 1},
      {"several issues", "Story and a cut.", -2},
      {"blank", " \n\t ", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    const QJsonObject r = h.run("write_plan", {{"markdown", c.markdown}});
    if (c.violations == -1) {
      EXPECT_EQ(r, (QJsonObject{{"error", "markdown required"}}));
      EXPECT_EQ(h.undoSteps(), 0);
      continue;
    }
    const PlanValidator::Verdict verdict =
        PlanValidator::validate(c.markdown.trimmed(), ToolCatalogue::toolNames(), std::nullopt);
    const qsizetype n = verdict.violations.size();
    if (c.violations >= 0) {
      EXPECT_EQ(n, c.violations);
    }
    EXPECT_EQ(r.value("ok").toBool(), n == 0);
    EXPECT_EQ(r.value("lines").toInt(), verdict.lineCount);
    EXPECT_EQ(r.value("timecodes").toInt(), verdict.timecodeCount);
    EXPECT_EQ(r.value("violations").toArray().size(), n);
    EXPECT_FALSE(r.contains("sidecar"));  // untitled project
    const std::optional<EditPlan>& plan = h.store.state().plan;
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->markdown, c.markdown.trimmed());
    EXPECT_EQ(plan->violations, verdict.violations);
    EXPECT_EQ(h.undoSteps(), 1);
    if (n == 0) {
      EXPECT_EQ(r.value("status").toString(), "validated");
      EXPECT_TRUE(r.value("note").toString().startsWith("Plan validated. END THE TURN now"));
      EXPECT_FALSE(r.contains("error"));
      EXPECT_TRUE(plan->validatedAt);
    } else {
      EXPECT_EQ(r.value("status").toString(), "draft");
      EXPECT_EQ(r.value("error").toString(),
                n == 1 ? QString("Plan rejected: 1 issue. Fix exactly these and write_plan again.")
                       : "Plan rejected: " + QString::number(n) +
                             " issues. Fix exactly these and write_plan again.");
      EXPECT_EQ(r.value("cause").toString(), "plan_invalid");
      EXPECT_EQ(r.value("retryable"), QJsonValue(true));
      EXPECT_FALSE(r.contains("note"));
      EXPECT_FALSE(plan->validatedAt);
    }
  }
}

TEST(PlanTools, ApprovalLifecycleThroughUndoAndRewrites) {
  Harness h;
  EXPECT_EQ(h.run("get_plan"), (QJsonObject{{"plan", QJsonValue::Null},
                                            {"note", "Vo zodu dud — write_plan writes one."}}));
  EXPECT_EQ(h.run("approve_plan"), (QJsonObject{{"error", "No plan to approve — write_plan first."},
                                                {"cause", "no_plan"},
                                                {"retryable", false}}));
  h.run("write_plan", {{"markdown", "Too short."}});
  const QJsonObject draft = h.run("approve_plan");
  EXPECT_EQ(draft.value("cause").toString(), "plan_invalid");
  EXPECT_EQ(draft.value("violations").toArray(),
            QJsonArray::fromStringList(h.store.state().plan->violations));
  EXPECT_EQ(h.undoSteps(), 1);

  h.run("write_plan", {{"markdown", kValid}});
  EXPECT_EQ(
      h.run("approve_plan"),
      (QJsonObject{{"ok", true},
                   {"status", "approved"},
                   {"note", "Editing tools are open. Implement the plan section by section."}}));
  EXPECT_EQ(h.run("approve_plan"),
            (QJsonObject{{"ok", true}, {"status", "approved"}, {"note", "Already approved."}}));
  EXPECT_EQ(h.undoSteps(), 3);

  const QJsonObject approved = h.run("get_plan");
  EXPECT_EQ(approved.value("status").toString(), "approved");
  EXPECT_EQ(approved.value("markdown").toString(), kValid);
  const QRegularExpression iso("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$");
  EXPECT_TRUE(iso.match(approved.value("validatedAt").toString()).hasMatch())
      << approved.value("validatedAt").toString().toStdString();
  EXPECT_TRUE(iso.match(approved.value("approvedAt").toString()).hasMatch());

  h.run("undo");
  EXPECT_EQ(h.run("get_plan").value("status").toString(), "validated");
  EXPECT_EQ(h.run("get_plan").value("approvedAt"), QJsonValue(QJsonValue::Null));
  h.run("redo");
  h.run("write_plan", {{"markdown", kValid + "\nOne more beat.\nPLAN_COMPLETE"}});
  const QJsonObject rewritten = h.run("get_plan");
  EXPECT_EQ(rewritten.value("status").toString(), "validated");
  EXPECT_EQ(rewritten.value("approvedAt"), QJsonValue(QJsonValue::Null));
}

class PlanSidecarTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  UserDefaults defaults{root.path() + "/defaults.conf"};
  RecentProjects recents{defaults};
  NotificationHub hub;
  Harness h;
  std::unique_ptr<ProjectPersistence> persistence;
  QString project;

  void SetUp() override {
    ProjectPersistence::Options o;
    o.saveOnQuit = false;
    o.saveOnTermination = false;
    o.defaults = &defaults;
    o.recents = &recents;
    o.hub = &hub;
    o.dataRoot = root.path() + "/data";
    persistence = std::make_unique<ProjectPersistence>(h.store, o);
    project = root.path() + "/Trip.qor";
    persistence->saveTo(project);
    h.persistence = persistence.get();
  }

  QString sidecarPath() const { return root.path() + "/Trip.plan.md"; }
  QString sidecar() const {
    QFile f(sidecarPath());
    if (!f.open(QIODevice::ReadOnly)) return "<none>";
    return QString::fromUtf8(f.readAll());
  }
  static QString fileFor(const QString& status, const QString& markdown) {
    return "<!-- qor edit plan · status: " + status + " -->\n\n" + markdown + "\n";
  }
};

TEST_F(PlanSidecarTest, MirrorsThePlanThroughWritesApprovalUndoAndRedo) {
  const QJsonObject draft = h.run("write_plan", {{"markdown", "Too short."}});
  EXPECT_EQ(draft.value("sidecar").toString(), sidecarPath());
  EXPECT_EQ(sidecar(), fileFor("draft", "Too short."));

  EXPECT_EQ(h.run("write_plan", {{"markdown", kValid}}).value("sidecar").toString(), sidecarPath());
  EXPECT_EQ(sidecar(), fileFor("validated", kValid));
  h.run("approve_plan");
  EXPECT_EQ(sidecar(), fileFor("approved", kValid));

  struct Step {
    const char* tool;
    QString file;
  };
  const Step steps[] = {
      {"undo", fileFor("validated", kValid)},
      {"undo", fileFor("draft", "Too short.")},
      {"redo", fileFor("validated", kValid)},
      {"redo", fileFor("approved", kValid)},
      {"undo", fileFor("validated", kValid)},
      {"undo", fileFor("draft", "Too short.")},
      {"undo", "<none>"},
      {"redo", fileFor("draft", "Too short.")},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.tool);
    h.run(s.tool);
    EXPECT_EQ(sidecar(), s.file);
  }
}

TEST_F(PlanSidecarTest, AnUndoThatLeavesThePlanAloneLeavesTheFileAlone) {
  h.run("write_plan", {{"markdown", kValid}});
  h.store.mutate([](ProjectState& s) { s.name = "Renamed"; });
  QFile::remove(sidecarPath());
  h.run("undo");
  EXPECT_FALSE(QFile::exists(sidecarPath()));
}

TEST(PlanSidecarFile, HoldsTheStatusLineThenTheMarkdown) {
  EXPECT_FALSE(PlanSidecar::path(nullptr));
  EditPlan plan;
  plan.markdown = "# Plan";
  EXPECT_EQ(PlanSidecar::content(plan),
            QByteArray("<!-- qor edit plan · status: draft -->\n\n# Plan\n"));
}

class SkillToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(SkillLibrary::userDirectory()).removeRecursively();
    QDir().mkpath(SkillLibrary::userDirectory());
  }
  void TearDown() override { QDir(SkillLibrary::userDirectory()).removeRecursively(); }
  static void userSkill(const QString& file, const QByteArray& text) {
    QFile f(SkillLibrary::userDirectory() + "/" + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  Harness h;
};

TEST_F(SkillToolsTest, ListsBundledAndUserSkillsWithUserFilesWinning) {
  userSkill("05-sound.md", "# Sound, the user's way\n");
  userSkill("99-extra.MD", "extra");
  userSkill("notes.txt", "not a skill");
  const QJsonObject r = h.run("list_skills");
  EXPECT_EQ(r.value("userFolder").toString(), SkillLibrary::userDirectory());
  EXPECT_EQ(r.value("note").toString(),
            "read_skill {name} for the text. Files in the user folder override bundled ones by "
            "name.");
  QStringList names;
  QJsonObject sound;
  for (const QJsonValue& v : r.value("skills").toArray()) {
    names.append(v.toObject().value("name").toString());
    if (names.last() == "05-sound") sound = v.toObject();
  }
  QStringList sorted = names;
  sorted.sort();
  EXPECT_EQ(names, sorted);
  EXPECT_EQ(names.count("05-sound"), 1);
  EXPECT_TRUE(names.contains("99-extra"));
  EXPECT_FALSE(names.contains("notes"));
  EXPECT_EQ(sound, (QJsonObject{{"name", "05-sound"}, {"source", "user"}, {"bytes", 24}}));
}

TEST_F(SkillToolsTest, ReadsBySuffixInNameOrder) {
  userSkill("05-sound.md", "user sound");
  userSkill("a-tone.md", "first tone");
  userSkill("b-tone.md", "second tone");
  struct Case {
    const char* name;
    QJsonObject input;
    QJsonObject result;
  };
  const auto found = [](const QString& name, const QString& text) {
    return QJsonObject{{"name", name}, {"markdown", text}};
  };
  const auto missing = [](const QString& name) {
    return QJsonObject{{"error", "No skill named " + name + ". list_skills has the names."},
                       {"cause", "not_found"},
                       {"retryable", false}};
  };
  const Case cases[] = {
      {"short name", {{"name", "sound"}}, found("sound", "user sound")},
      {"full name", {{"name", "05-sound"}}, found("05-sound", "user sound")},
      {"with extension", {{"name", "05-sound.md"}}, found("05-sound.md", "user sound")},
      {"first in name order", {{"name", "tone"}}, found("tone", "first tone")},
      {"case counts", {{"name", "Sound"}}, missing("Sound")},
      {"unknown", {{"name", "nothing"}}, missing("nothing")},
      {"empty", {{"name", ""}}, {{"error", "name required"}}},
      {"not a string", {{"name", 5}}, {{"error", "name required"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.run("read_skill", c.input), c.result);
  }
  userSkill("01-sound.md", "numbered");
  userSkill("sound.md", "plain");
  EXPECT_EQ(h.run("read_skill", {{"name", "sound"}}), found("sound", "numbered"));
}

}  // namespace
