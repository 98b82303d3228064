// analyze_reference when its link does not download: the sign-in card and
// the second fetch, the remote watch of a YouTube link and its estimates,
// and the error answers with the platform they name, through stand-ins for
// the sign-in card, the platform table, the understanding service and the
// fetch.

#include "Agent/Executor/Tools/Reference/ReferenceAnalysisTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceFetchFailure.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Links/PlatformSignIn.h"
#include "Engine/Links/ReferenceUnderstanding.h"
#include "Engine/Links/VideoPlatform.h"
#include "Engine/StyleProfile/StyleProfileStore.h"
#include "Platform/NotificationHub.h"
#include "support/MediaFiles.h"

#include "Agent/Executor/Tools/ToolHarness.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace tooltest;
namespace SR = StyleReference;

const QString kYouTube = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");

// A sign-in card the test answers.
struct ScriptedSignIn : PlatformSignIn {
  explicit ScriptedSignIn(const QString& cookies)
      : PlatformSignIn(NotificationHub::shared(), cookies) {}
  bool answer = false;
  bool keepsCookies = false;  // a yes leaves the platform's cookie file
  QSet<QString> sessions;
  QList<std::pair<QString, std::chrono::seconds>> shown;  // platform id, wait
  QCoro::Task<bool> request(VideoPlatform platform, QUrl, std::chrono::seconds wait) override {
    shown.append({platform.id, wait});
    if (answer && keepsCookies) MediaFiles::writeAll(cookieFile(platform.id), "# cookies\n");
    co_return answer;
  }
  QSet<QString> signedIn() const override { return sessions + PlatformSignIn::signedIn(); }
};

SR::ShotMap::Shot mapShot(std::optional<double> start, std::optional<double> end) {
  SR::ShotMap::Shot s;
  s.start = start;
  s.end = end;
  s.shows = QStringLiteral("a street");
  s.camera = QStringLiteral("handheld");
  s.role = QStringLiteral("broll");
  return s;
}

SR::ShotMap mapOf(const QList<std::pair<std::optional<double>, std::optional<double>>>& times) {
  SR::ShotMap m;
  for (const auto& [start, end] : times) m.shots.append(mapShot(start, end));
  m.structure = QStringLiteral("montage");
  return m;
}

const LinkFetch::FetchError kPrivate{
    "Couldn't download that video: Private video. The site wants "
    "a signed-in viewer for it.",
    true};
const LinkFetch::FetchError kRemoved{"Couldn't download that video: Video unavailable.", false};
const LinkFetch::FetchError kOffline{"Couldn't reach that link: Host unreachable", false};

struct FetchFailure : ::testing::Test {
  QTemporaryDir looksDir;
  StyleProfileStore looks{looksDir.filePath(QStringLiteral("style-profiles"))};
  QTemporaryDir home{QDir::homePath() + QStringLiteral("/qor-fetchfail-XXXXXX")};
  Harness h;
  QTemporaryDir cookies;
  ScriptedSignIn signIn{cookies.path()};
  bool onlySignedIn = false;  // the platform serves the video only with a cookie file
  // What each fetch does, in turn: a file, or the error it throws.
  QList<std::optional<LinkFetch::FetchError>> fetches;
  int fetched = 0;
  int watched = 0;
  std::optional<SR::ShotMap> watchAnswer;  // none: the watch fails

  FetchFailure() {
    h.seams().looks = &looks;
    PlatformSignIn::setShared(&signIn);
    // Every table platform offers in-app sign-in.
    VideoPlatform::setDetector([](const QUrl& url) {
      std::optional<VideoPlatform> p = VideoPlatform::fromHostTable(url);
      if (p)
        p->signIn = VideoPlatform::SignIn{QUrl("https://accounts.example/"), ".example", "sid"};
      return p;
    });
    h.tools().reference.understand = [this](ReferenceUnderstanding::Source source,
                                            QList<SR::Shot> shots, std::optional<double> duration)
        -> QCoro::Task<ReferenceUnderstanding::Outcome<ReferenceUnderstanding::Understood>> {
      ++watched;
      EXPECT_EQ(source.kind, ReferenceUnderstanding::Source::Kind::youtube);
      EXPECT_TRUE(shots.isEmpty());
      EXPECT_FALSE(duration);
      if (!watchAnswer) co_return ReferenceUnderstanding::Failure{"The watch service is down."};
      co_return ReferenceUnderstanding::Understood{*watchAnswer, true};
    };
    ReferenceUnderstanding::setUnconfiguredThisSession(false);
    // Somebody is signed in: the understanding route is there.
    HostedRoutes::install({[](HostedRoutes::Service) -> QCoro::Task<HostedRoutes::Route> {
      co_return HostedRoutes::Route{};
    }});
    h.seams().fetcher = ([this](QUrl url, double, std::optional<LinkFetch::Section>,
                                CancelFlag) -> QCoro::Task<LinkFetch::Fetch> {
      std::optional<LinkFetch::FetchError> failure =
          fetched < fetches.size() ? fetches.at(fetched) : std::nullopt;
      if (onlySignedIn && LinkFetch::cookieFileFor(url).isEmpty()) failure = kPrivate;
      ++fetched;
      if (failure) co_return *failure;
      LinkFetch::Fetched f;
      f.url = QUrl::fromLocalFile(home.filePath("fetched.mp4"));
      co_return f;
    });
    MediaFiles::writeAll(home.filePath("fetched.mp4"), "x");
    h.seams().analyzer = ([](QString path, CancelFlag) -> QCoro::Task<SR::Measured> {
      SR::Measurements m;
      m.sourceName = QFileInfo(path).fileName();
      m.durationSeconds = 4;
      co_return m;
    });
    h.load(ProjectState{});
  }
  ~FetchFailure() override {
    ReferenceUnderstanding::setUnconfiguredThisSession(false);
    HostedRoutes::install({});
    VideoPlatform::setDetector({});
    PlatformSignIn::setShared(nullptr);
  }

  QJsonObject analyze(const QString& link) { return h.run("analyze_reference", {{"url", link}}); }
};

TEST_F(FetchFailure, SigningInFetchesAgainAndMeasures) {
  fetches = {kPrivate};
  signIn.answer = true;
  const QJsonObject out = analyze(kYouTube);
  ASSERT_EQ(signIn.shown.size(), 1);
  EXPECT_EQ(signIn.shown.first(), std::make_pair(QString("youtube"), std::chrono::seconds(240)));
  EXPECT_EQ(fetched, 2);
  EXPECT_FALSE(out.contains("error")) << errorOf(out).toStdString();
  EXPECT_EQ(out.value("fetchedFrom"), "www.youtube.com");
  EXPECT_TRUE(out.value("fetch").isObject());
  ASSERT_TRUE(h.reference->lastAnalysis);
  EXPECT_EQ(watched, 0);
}

TEST_F(FetchFailure, TheSecondDownloadRunsWithTheCookieFileTheSignInLeft) {
  onlySignedIn = true;
  signIn.answer = true;
  signIn.keepsCookies = true;
  QJsonObject out = analyze(kYouTube);
  EXPECT_EQ(signIn.shown.size(), 1);
  EXPECT_EQ(fetched, 2);
  EXPECT_FALSE(out.contains("error")) << errorOf(out).toStdString();
  EXPECT_EQ(out.value("fetchedFrom"), "www.youtube.com");
  // Signed in now: the next link of the platform downloads at once.
  signIn.shown.clear();
  fetched = 0;
  out = analyze(kYouTube);
  EXPECT_TRUE(signIn.shown.isEmpty());
  EXPECT_EQ(fetched, 1);
  EXPECT_FALSE(out.contains("error")) << errorOf(out).toStdString();
}

TEST_F(FetchFailure, ASecondFailureAfterSigningIn) {
  signIn.answer = true;
  struct Case {
    const char* name;
    LinkFetch::FetchError second;
    bool retryable;
  };
  // Whatever the second failure was, signing in did not cure it.
  const Case cases[] = {{"refused again", kPrivate, false}, {"offline", kOffline, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fetches = {kPrivate, c.second};
    fetched = 0;
    signIn.shown.clear();
    const QJsonObject out = analyze(kYouTube);
    EXPECT_EQ(signIn.shown.size(), 1);
    EXPECT_EQ(fetched, 2);
    EXPECT_EQ(out.value("error"), c.second.message);
    EXPECT_EQ(out.value("cause"), "reference_fetch_failed");
    EXPECT_EQ(out.value("platform"), "YouTube");
    EXPECT_EQ(out.value("retryable"), c.retryable);
    EXPECT_EQ(out.value("note"),
              "The user signed in but YouTube still refused this post. Tell them exactly this; "
              "the file itself always works.");
    EXPECT_EQ(watched, 0);  // no remote watch after a sign-in
  }
}

TEST_F(FetchFailure, ADeclinedSignInFallsBackToTheRemoteWatchOrTheSignInNote) {
  signIn.answer = false;
  watchAnswer = mapOf({{0, 2.5}, {2.5, 5}, {5, 9}});
  fetches = {kPrivate};
  QJsonObject out = analyze(kYouTube);
  EXPECT_EQ(signIn.shown.size(), 1);
  EXPECT_EQ(fetched, 1);  // no second fetch without a sign-in
  EXPECT_EQ(out.value("ok"), true);
  EXPECT_EQ(out.value("measuredLocally"), false);
  EXPECT_EQ(out.value("fetchError"), kPrivate.message);
  const QJsonObject understood = out.value("understood").toObject();
  EXPECT_EQ(understood.value("cached"), QJsonValue(true));
  EXPECT_EQ(understood.value("shotMap").toObject(), watchAnswer->toJson());
  EXPECT_EQ(h.reference->lastRemoteShotMap, watchAnswer);
  EXPECT_FALSE(h.reference->lastAnalysis);  // a watch is not an analysis

  // Without the understanding service, and on a platform never watched
  // remotely, the answer says how to sign in.
  for (const QString& link : {kYouTube, QString("https://vimeo.com/76979871")}) {
    SCOPED_TRACE(link.toStdString());
    ReferenceUnderstanding::setUnconfiguredThisSession(link == kYouTube);
    fetched = 0;
    watched = 0;
    out = analyze(link);
    EXPECT_EQ(watched, 0);
    EXPECT_EQ(out.value("cause"), "login_required");
    EXPECT_EQ(out.value("retryable"), true);
    const QString name = link == kYouTube ? "YouTube" : "Vimeo";
    EXPECT_EQ(out.value("platform"), name);
    EXPECT_EQ(out.value("note").toString().count(name), 3);
    EXPECT_TRUE(out.value("note").toString().startsWith(name + " only serves this video"));
  }

  // Signed in already: no card; the same answers follow.
  signIn.shown.clear();
  signIn.sessions = {"vimeo"};
  fetched = 0;
  out = analyze("https://vimeo.com/76979871");
  EXPECT_TRUE(signIn.shown.isEmpty());
  EXPECT_EQ(out.value("cause"), "login_required");
}

TEST_F(FetchFailure, OtherFailuresAnswerWithTheirSentence) {
  fetches = {kRemoved, kRemoved, kRemoved};
  ReferenceUnderstanding::setUnconfiguredThisSession(true);
  const QJsonObject out = analyze(kYouTube);
  EXPECT_TRUE(signIn.shown.isEmpty());
  EXPECT_EQ(out, (QJsonObject{{"error", kRemoved.message},
                              {"cause", "reference_fetch_failed"},
                              {"platform", "YouTube"},
                              {"retryable", false},
                              {"note", ReferenceFetchFailure::kTellTheUser}}));
  EXPECT_EQ(analyze("https://clips.example.org/a.mp4").value("platform"), "clips.example.org");
  EXPECT_EQ(ReferenceFetchFailure::platformName(QUrl("http:nothing")), "that site");
}

TEST_F(FetchFailure, TheRemoteWatchEstimatesFromTheMapsTimes) {
  struct Case {
    const char* name;
    SR::ShotMap map;
    QJsonObject estimates;
  };
  const Case cases[] = {
      {"three timed shots",
       mapOf({{0, 2.5}, {2.5, 5}, {5, 9}}),
       {{"shotCount", 3},
        {"durationSeconds", 9},
        {"cutsPerMinute", 13.3},
        {"medianShotSeconds", 2.5}}},
      {"one start only", mapOf({{0, 4}, {std::nullopt, 9}}), {{"shotCount", 2}}},
      {"no times", mapOf({{std::nullopt, std::nullopt}}), {{"shotCount", 1}}},
      {"the upper middle of four",
       mapOf({{0, 1}, {1, 3}, {3, 6}, {6, 10}}),
       {{"shotCount", 4},
        {"durationSeconds", 10},
        {"cutsPerMinute", 18},
        {"medianShotSeconds", 3}}},
      // An end not after its start is no length, but its start is a cut.
      {"a shot without length",
       mapOf({{0, 2}, {2, 2}, {4, 8}}),
       {{"shotCount", 3}, {"durationSeconds", 8}, {"cutsPerMinute", 15}, {"medianShotSeconds", 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReferenceFetchFailure::estimates(c.map), c.estimates);
  }

  // A failed watch answers both errors and keeps the last watched map.
  h.reference->lastRemoteShotMap = mapOf({{0, 1}});
  const QJsonObject failed =
      AgentTestSupport::await(ReferenceFetchFailure::remoteReference(
                                  QUrl(kYouTube), kRemoved, h.tools().reference, h.reference))
          .json.toObject();
  EXPECT_EQ(failed, (QJsonObject{{"error", kRemoved.message},
                                 {"cause", "reference_fetch_failed"},
                                 {"retryable", false},
                                 {"remoteError", "The watch service is down."},
                                 {"note", ReferenceFetchFailure::kTellTheUser}}));
  EXPECT_EQ(h.reference->lastRemoteShotMap, mapOf({{0, 1}}));

  // A later local analysis makes the watched map stale.
  fetches = {};
  analyze(kYouTube);
  EXPECT_FALSE(h.reference->lastRemoteShotMap);
}

}  // namespace
