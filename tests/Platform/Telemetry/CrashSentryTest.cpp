// Crash breadcrumbs: the bounded input copy, the in-flight file on every way
// out of a tool call, the start-up check, and a real crash (a child process
// killed with SIGKILL mid-tool) found by the next start.

#include "Platform/Telemetry/CrashSentry.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/TerminationSignal.h"
#include "Platform/UserDefaults.h"

#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

const char* const kChildFolder = "QOR_SENTRY_CHILD_FOLDER";

QJsonArray inFlight() {
  QFile file(CrashSentry::inFlightPath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).array();
}

QStringList toolsInFlight() {
  QStringList names;
  for (const QJsonValue& v : inFlight()) names.append(v["tool"].toString());
  return names;
}

struct CrashSentryTest : ::testing::Test {
  QTemporaryDir dir;
  std::unique_ptr<UserDefaults> defaults =
      std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.conf")));
  void SetUp() override { CrashSentry::testing::use(defaults.get(), dir.path()); }
  void TearDown() override {
    CrashSentry::testing::use(nullptr, {});
    QorAnalytics::testing::reset();
  }
};

TEST(CrashSentryPrintable, InputsAreBoundedAndCarryNoSecrets) {
  const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");  // one character, four units
  struct Case {
    const char* name;
    QJsonValue input;
    QJsonValue stored;
  };
  QJsonArray eighty, fifty;
  for (int i = 0; i < 80; ++i) {
    eighty.append(i);
    if (i < 50) fifty.append(i);
  }
  const Case cases[] = {
      {"a long string keeps 600 characters and says how long it was",
       QString(10000, QLatin1Char('a')),
       QString(600, QLatin1Char('a')) + QStringLiteral("…(10000 chars)")},
      {"600 characters pass whole", QString(600, QLatin1Char('b')), QString(600, QLatin1Char('b'))},
      {"characters, not code units", thumbs.repeated(601),
       thumbs.repeated(600) + QStringLiteral("…(601 chars)")},
      {"arrays keep their first 50 elements", eighty, fifty},
      {"numbers, Booleans and nulls pass", QJsonArray{1.5, true, QJsonValue::Null},
       QJsonArray{1.5, true, QJsonValue::Null}},
      {"URLs lose user info, query and fragment",
       QJsonObject{{"url", "see https://ana:pw@cdn.example.org/a/b.mp4?X-Sig=abc&t=1#frag here"},
                   {"plain", "http://example.org"}},
       QJsonObject{{"url", "see https://cdn.example.org/a/b.mp4 here"},
                   {"plain", "http://example.org"}}},
      {"credentials under secret-looking keys are redacted at any depth",
       QJsonObject{{"accessToken", "eyJhbGciOi"},
                   {"headers", QJsonObject{{"Authorization", "Bearer abc"}, {"Accept", "x"}}},
                   {"api_key", QJsonArray{"k1", "k2"}}},
       QJsonObject{{"accessToken", "[redacted]"},
                   {"headers", QJsonObject{{"Authorization", "[redacted]"}, {"Accept", "x"}}},
                   {"api_key", QJsonArray{"[redacted]", "[redacted]"}}}},
      {"a bearer credential inside free text is redacted", "curl -H 'Bearer sk.live.123' now",
       "curl -H 'Bearer [redacted]' now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CrashSentry::printable(c.input), c.stored);
  }
}

TEST_F(CrashSentryTest, InFlightFileNamesTheRunningToolAndIsGoneOnEveryWayOut) {
  const auto body = [](int way) {
    const CrashSentry::ToolInFlight crumb(QStringLiteral("trim_clip"),
                                          QJsonObject{{"clipId", "c1"}, {"to", 2.5}});
    EXPECT_EQ(toolsInFlight(), QStringList{"trim_clip"});
    if (way == 0) return 0;                                 // early return
    if (way == 1) throw std::runtime_error("tool failed");  // exception
    {
      const CrashSentry::ToolInFlight inner(QStringLiteral("capture_frame"), QJsonObject{});
      EXPECT_EQ(toolsInFlight(), (QStringList{"trim_clip", "capture_frame"}));
    }
    EXPECT_EQ(toolsInFlight(), QStringList{"trim_clip"});  // nested call ended
    return 2;                                              // normal return
  };
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    try {
      body(way);
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(QFile::exists(CrashSentry::inFlightPath()));
  }

  // The entry's form.
  CrashSentry::setBridgeClient(QStringLiteral("outside-agent"));
  CrashSentry::toolStarted(QStringLiteral("seek"), QJsonObject{{"time", 3}});
  const QJsonObject entry = inFlight().at(0).toObject();
  EXPECT_EQ(entry.keys(), (QStringList{"client", "input", "startedAt", "tool"}));
  EXPECT_EQ(entry["client"], "outside-agent");
  EXPECT_EQ(entry["input"].toObject(), (QJsonObject{{"time", 3}}));
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)")
                  .match(entry["startedAt"].toString())
                  .hasMatch());
  CrashSentry::toolEnded();
  CrashSentry::toolEnded();  // more ends than starts: nothing breaks
  EXPECT_FALSE(QFile::exists(CrashSentry::inFlightPath()));
}

TEST_F(CrashSentryTest, StartUpCheckReportsThePreviousProcess) {
  struct Case {
    const char* name;
    bool launchedBefore;
    std::optional<bool> cleanExit;
    std::optional<double> runStartedSecondsAgo;  // a pending run, started then
    QStringList toolsLeft;
    bool optedOut;
    std::optional<QJsonObject> event;
    std::optional<qint64> reportedMs;
  };
  const Case cases[] = {
      {"first launch on this machine",
       false,
       std::nullopt,
       std::nullopt,
       {},
       false,
       std::nullopt,
       std::nullopt},
      {"after a normal quit", true, true, std::nullopt, {}, false, std::nullopt, std::nullopt},
      {"after a crash with no tool in flight",
       true,
       false,
       std::nullopt,
       {},
       false,
       QJsonObject{{"midRun", false}, {"tool", "none"}},
       std::nullopt},
      {"after a crash mid-run in nested tools",
       true,
       false,
       10.0,
       {"assemble_cut", "trim_clip"},
       false,
       QJsonObject{{"midRun", true}, {"tool", "assemble_cut > trim_clip"}},
       10000},
      {"a pending run after a clean exit is still reported",
       true,
       true,
       2.0,
       {},
       false,
       std::nullopt,
       2000},
      {"opted out: no event, but the run is reported",
       true,
       false,
       7200.0,
       {"seek"},
       true,
       std::nullopt,
       3600000},
      {"a start stored in the future counts 0 ms",
       true,
       false,
       -50.0,
       {},
       false,
       QJsonObject{{"midRun", true}, {"tool", "none"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInBackend backend;
    backend.useAsAnalytics();
    QorAnalytics::testing::reset();
    QorAnalytics::setup();
    UserDefaults::standard().setBool(QStringLiteral("qor.analyticsOptOut"), c.optedOut);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !backend.requests().isEmpty(); }, 10'000));
    const qsizetype launchEvents = backend.requests().size();

    for (const char* key : {"qor.launchedBefore", "qor.cleanExit", "qor.pendingRunToken",
                            "qor.pendingRunStartedAt", "qor.pendingRunSteps"})
      defaults->remove(QString::fromLatin1(key));
    QFile::remove(CrashSentry::lastCrashToolPath());
    if (c.launchedBefore) defaults->setBool("qor.launchedBefore", true);
    if (c.cleanExit) defaults->setBool("qor.cleanExit", *c.cleanExit);
    if (c.runStartedSecondsAgo) {
      const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
      defaults->setString("qor.pendingRunToken", "run-1");
      defaults->setDouble("qor.pendingRunStartedAt", now - *c.runStartedSecondsAgo);
      defaults->setInteger("qor.pendingRunSteps", 4);
    }
    for (const QString& tool : c.toolsLeft) CrashSentry::toolStarted(tool, QJsonObject{});
    CrashSentry::testing::use(defaults.get(), dir.path());  // a new process: empty stack

    QList<CrashSentry::CrashedRun> reports;
    const bool said =
        CrashSentry::checkAndArm([&](const CrashSentry::CrashedRun& r) { reports.append(r); });
    // What the launch tells the user: the last exit was not clean.
    EXPECT_EQ(said, c.launchedBefore && c.cleanExit == false);
    const qsizetype expected = launchEvents + (c.event ? 1 : 0);
    TestSupport::waitUntil([&] { return backend.requests().size() >= expected; }, 10'000);
    TestSupport::pump(200);  // nothing more arrives

    const auto requests = backend.requests(StandInBackend::kAnalyticsPath).mid(launchEvents);
    if (c.event) {
      ASSERT_EQ(requests.size(), 1);
      EXPECT_EQ(requests[0].json()["event"], "unclean_exit");
      EXPECT_EQ(requests[0].json()["properties"].toObject(), *c.event);
    } else {
      EXPECT_TRUE(requests.isEmpty());
    }
    if (c.reportedMs) {
      ASSERT_EQ(reports.size(), 1);
      EXPECT_EQ(reports[0].token, "run-1");
      EXPECT_EQ(reports[0].steps, 4);
      EXPECT_NEAR(double(reports[0].durationMs), double(*c.reportedMs), 1500);
    } else {
      EXPECT_TRUE(reports.isEmpty());
    }
    // Tools left by a crash move to the crash record; the breadcrumb is gone either way.
    EXPECT_FALSE(QFile::exists(CrashSentry::inFlightPath()));
    const bool unclean = c.launchedBefore && c.cleanExit == false;
    EXPECT_EQ(QFile::exists(CrashSentry::lastCrashToolPath()), unclean && !c.toolsLeft.isEmpty());
    // Armed: the pending run is forgotten and the exit is unclean until a quit.
    EXPECT_TRUE(defaults->boolValue("qor.launchedBefore"));
    EXPECT_FALSE(defaults->boolValue("qor.cleanExit", true));
    EXPECT_FALSE(defaults->contains("qor.pendingRunToken"));
    UserDefaults::standard().remove(QStringLiteral("qor.analyticsOptOut"));
  }
}

TEST_F(CrashSentryTest, QuitAndSigtermMarkTheExitClean) {
  for (const char* way : {"aboutToQuit", "sigterm"}) {
    SCOPED_TRACE(way);
    CrashSentry::checkAndArm(nullptr);
    ASSERT_FALSE(defaults->boolValue("qor.cleanExit", true));
    if (QLatin1String(way) == QLatin1String("sigterm"))
      emit TerminationSignal::instance().received();
    else
      ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
    EXPECT_TRUE(defaults->boolValue("qor.cleanExit", false));
  }
}

// The child's side: arms, starts a run and two nested tools, then waits to be
// killed. Does nothing in a normal run.
TEST(CrashSentryChild, DISABLED_Run) {
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (folder.isEmpty()) GTEST_SKIP();
  UserDefaults defaults(folder + QStringLiteral("/defaults.conf"));
  CrashSentry::testing::use(&defaults, folder);
  CrashSentry::checkAndArm(nullptr);
  CrashSentry::runStarted(QStringLiteral("run-42"));
  CrashSentry::runStepped();
  CrashSentry::toolStarted(QStringLiteral("assemble_from_story"), QJsonObject{{"beats", 3}});
  CrashSentry::toolStarted(QStringLiteral("generate_music"),
                           QJsonObject{{"prompt", "warm"}, {"token", "secret-value"}});
  std::fputs("READY\n", stdout);
  std::fflush(stdout);
  TestSupport::pump(30'000);
  FAIL() << "not killed";
}

TEST_F(CrashSentryTest, ProcessKilledMidToolIsReportedOnceAtTheNextStart) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kChildFolder, dir.path());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests", "--gtest_filter=CrashSentryChild.DISABLED_Run"});
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        child.waitForReadyRead(50);
        return child.readAllStandardOutput().contains("READY");
      },
      20'000));
  child.kill();  // SIGKILL
  ASSERT_TRUE(child.waitForFinished(TestSupport::hangGuardMs()));

  StandInBackend backend;
  backend.useAsAnalytics();
  QorAnalytics::testing::reset();
  QorAnalytics::setup();
  TestSupport::waitUntil([&] { return backend.requests().size() == 1; }, 10'000);  // app_launched

  defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.conf")));
  CrashSentry::testing::use(defaults.get(), dir.path());
  QList<CrashSentry::CrashedRun> reports;
  const auto reporter = [&](const CrashSentry::CrashedRun& r) { reports.append(r); };
  CrashSentry::checkAndArm(reporter);
  TestSupport::waitUntil([&] { return backend.requests().size() == 2; }, 10'000);

  ASSERT_EQ(backend.requests().size(), 2);
  const QJsonObject event = backend.requests()[1].json();
  EXPECT_EQ(event["event"], "unclean_exit");
  EXPECT_EQ(event["properties"].toObject(),
            (QJsonObject{{"midRun", true}, {"tool", "assemble_from_story > generate_music"}}));
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0].token, "run-42");
  EXPECT_EQ(reports[0].steps, 1);
  EXPECT_FALSE(QFile::exists(CrashSentry::inFlightPath()));
  QFile record(CrashSentry::lastCrashToolPath());
  ASSERT_TRUE(record.open(QIODevice::ReadOnly));
  const QByteArray recorded = record.readAll();
  EXPECT_EQ(QJsonDocument::fromJson(recorded).array().size(), 2);
  EXPECT_FALSE(recorded.contains("secret-value"));

  // A second check in this process finds its own arming, not a crash.
  EXPECT_FALSE(CrashSentry::checkAndArm(reporter));
  TestSupport::pump(200);
  EXPECT_EQ(backend.requests().size(), 2);

  // The next start after that (the process died again, with nothing in
  // flight) reports no tool and no run a second time, and keeps the record.
  reports.clear();
  CrashSentry::testing::use(defaults.get(), dir.path());
  EXPECT_TRUE(CrashSentry::checkAndArm(reporter));
  TestSupport::waitUntil([&] { return backend.requests().size() == 3; }, 10'000);
  ASSERT_EQ(backend.requests().size(), 3);
  EXPECT_EQ(backend.requests()[2].json()["properties"].toObject(),
            (QJsonObject{{"midRun", false}, {"tool", "none"}}));
  EXPECT_TRUE(reports.isEmpty());
  EXPECT_TRUE(QFile::exists(CrashSentry::lastCrashToolPath()));
}

}  // namespace
