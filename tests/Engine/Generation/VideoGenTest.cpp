// The video client against the stand-in: the folder as cache, the keys,
// submission answers, polling to the deadline, resuming and resubmitting a
// stored job, what a download must be, cancellation and sign-out.

#include "Platform/HostedCall.h"
#include "support/HostedAttacks.h"
#include "VideoGenFixtures.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

namespace {

using namespace VideoGenFixtures;
using Reply = StandInBackend::Reply;
using VideoGen::GeneratedVideo;

Reply statusReply(const char* state) {
  return Reply::json(200, QJsonObject{{QStringLiteral("status"), QLatin1String(state)}});
}

}  // namespace

TEST(VideoGen, AFileInTheFolderAnswersSignedOutWithoutARequest) {
  VideoStudio s;
  s.signedIn = false;
  const VideoGen::TransitionRequest r = bridge();
  writeFile(VideoGen::resultPath(r), "made before");
  const auto got = outcome(VideoGen::generateTransition(r));
  ASSERT_TRUE(got.value) << videoError(got).toStdString();
  EXPECT_EQ(got.value->path, VideoGen::resultPath(r));
  EXPECT_TRUE(got.value->cached);
  EXPECT_TRUE(s.backend.requests().isEmpty());

  // Without the file, signed out: the sign-in text, nothing sent.
  const auto other = outcome(VideoGen::generateTransition(bridge("another")));
  EXPECT_EQ(videoError(other), "Video generation isn't set up yet. Sign in.");
  ASSERT_TRUE(other.failure);
  EXPECT_EQ(other.failure->kind, QorError::Kind::notSignedIn);
  EXPECT_TRUE(s.backend.requests().isEmpty());
}

TEST(VideoGen, KeysSeparateVariantsStillsAndAspects) {
  VideoGen::SceneRequest scene;
  scene.prompt = QStringLiteral("fog over a pier");
  VideoGen::SceneRequest animate = scene;
  animate.mode = QStringLiteral("animate");
  animate.imageJPEG = jpeg('s');
  VideoGen::SceneRequest still = scene;
  still.imageJPEG = jpeg('s');
  VideoGen::TransitionRequest wide = bridge();
  VideoGen::TransitionRequest tall = bridge();
  tall.aspect = VideoGen::aspectOf(CanvasRatio::vertical);

  const QStringList sceneParts = VideoGen::keyParts(scene);
  EXPECT_EQ(sceneParts,
            (QStringList{"genv", "scene", "fog over a pier", "5", "false", "0", "none", "16:9"}));
  EXPECT_EQ(VideoGen::keyParts(still).at(6), VideoGen::fingerprint(jpeg('s')));
  EXPECT_EQ(VideoGen::fingerprint(jpeg('s')).size(), 12);
  QStringList stillParts = VideoGen::keyParts(still);
  stillParts[6] = QStringLiteral("none");
  EXPECT_EQ(stillParts, sceneParts) << "only the seventh part differs";

  QStringList tallParts = VideoGen::keyParts(tall);
  EXPECT_EQ(tallParts.at(7), "9:16");
  tallParts[7] = QStringLiteral("16:9");
  EXPECT_EQ(tallParts, VideoGen::keyParts(wide)) << "only the eighth part differs";
  EXPECT_NE(VideoGen::resultPath(tall), VideoGen::resultPath(wide));
  EXPECT_EQ(VideoGen::hash(sceneParts).size(), 16);
  EXPECT_TRUE(QFileInfo(VideoGen::resultPath(scene)).fileName().startsWith("gen-scene-"));
  EXPECT_TRUE(QFileInfo(VideoGen::resultPath(wide)).fileName().startsWith("gen-vid-"));

  const struct {
    CanvasRatio ratio;
    const char* aspect;
  } aspects[] = {{CanvasRatio::wide, "16:9"},
                 {CanvasRatio::classic, "16:9"},
                 {CanvasRatio::vertical, "9:16"},
                 {CanvasRatio::square, "1:1"}};
  for (const auto& a : aspects) EXPECT_EQ(VideoGen::aspectOf(a.ratio), a.aspect);
}

TEST(VideoGen, VariantsAreTwoJobsAndTwoFiles) {
  VideoStudio s;
  s.jobs->pollsToFinish = 2;
  const auto first = outcome(VideoGen::generateTransition(bridge("dissolve", 0)));
  const auto second = outcome(VideoGen::generateTransition(bridge("dissolve", 1)));
  ASSERT_TRUE(first.value && second.value) << videoError(first).toStdString();
  EXPECT_NE(first.value->path, second.value->path);
  EXPECT_FALSE(first.value->cached);
  for (const GeneratedVideo& v : {*first.value, *second.value}) {
    EXPECT_TRUE(QFileInfo(v.path).isFile());
    EXPECT_FALSE(QFileInfo::exists(VideoGen::pendingPath(v.path)));
  }
  EXPECT_EQ(s.jobs->submits, 2);
  EXPECT_EQ(s.polledIds(), (QStringList{"job-1", "job-1", "job-2", "job-2"}));
  EXPECT_EQ(s.waits, 2);  // one wait after each pending poll

  // The same call again: from the folder, nothing sent.
  const qsizetype sent = s.backend.requests(GenerationStandIn::kVideoRoute).size();
  const auto again = outcome(VideoGen::generateTransition(bridge("dissolve", 1)));
  ASSERT_TRUE(again.value);
  EXPECT_TRUE(again.value->cached);
  EXPECT_EQ(s.backend.requests(GenerationStandIn::kVideoRoute).size(), sent);
}

TEST(VideoGen, RequestsCarryThePortsHeadersAndTheirBodies) {
  VideoStudio s;
  s.jobs->submitReplies.append(
      Reply::json(200, QJsonObject{{"requestId", "job-9"}}).withHeader("x-qor-run", "run-3"));
  s.jobs->statusReplies.append(statusReply("COMPLETED").withHeader("x-qor-run", "run-4"));
  VideoGen::TransitionRequest r = bridge("melt", 3);
  r.model = QStringLiteral("cinematic");
  r.aspect = QStringLiteral("1:1");
  const auto got = outcome(VideoGen::generateTransition(r));
  ASSERT_TRUE(got.value) << videoError(got).toStdString();

  const QList<StandInBackend::Request> sent = s.stand.videoRequests();
  ASSERT_EQ(sent.size(), 3);
  for (const StandInBackend::Request& q : sent) {
    EXPECT_EQ(q.header("authorization"), "Bearer token-1");
    EXPECT_EQ(q.header("apikey"), StandInBackend::anonKey().toUtf8());
    EXPECT_EQ(q.header("content-type"), "application/json");
    EXPECT_FALSE(q.hasHeader("x-qor-run"));
  }
  const QString start = QStringLiteral("data:image/jpeg;base64,") + jpeg('a').toBase64();
  const QString end = QStringLiteral("data:image/jpeg;base64,") + jpeg('b').toBase64();
  EXPECT_EQ(sent[0].json(), (QJsonObject{{"action", "submit"},
                                         {"quality", "cinematic"},
                                         {"mode", "transition"},
                                         {"prompt", "melt"},
                                         {"durationSec", 5},
                                         {"audio", false},
                                         {"aspect", "1:1"},
                                         {"startFrame", start},
                                         {"endFrame", end}}));
  EXPECT_EQ(sent[1].json(),
            (QJsonObject{{"action", "status"}, {"requestId", "job-9"}, {"model", "cinematic"}}));
  EXPECT_EQ(sent[2].json(), (QJsonObject{{"action", "download"}, {"requestId", "job-9"}}));
  // Only the submission's reply reached the port.
  EXPECT_EQ(s.absorbed, (QList<QByteArray>{"run-3"}));

  // A scene: the caller's mode, sound and duration, the still as the start
  // frame, no end frame.
  VideoGen::SceneRequest scene;
  scene.mode = QStringLiteral("animate");
  scene.prompt = QStringLiteral("the photo breathes");
  scene.durationSec = 8;
  scene.audio = true;
  scene.imageJPEG = jpeg('s');
  ASSERT_TRUE(outcome(VideoGen::generateVideo(scene)).value);
  const QJsonObject body = s.stand.videoRequests(QStringLiteral("submit")).last().json();
  EXPECT_EQ(body.value("quality"), "default");
  EXPECT_EQ(body.value("mode"), "animate");
  EXPECT_EQ(body.value("durationSec"), 8);
  EXPECT_EQ(body.value("audio"), true);
  EXPECT_EQ(body.value("startFrame"),
            QStringLiteral("data:image/jpeg;base64,") + jpeg('s').toBase64());
  EXPECT_FALSE(body.contains("endFrame"));
}

TEST(VideoGen, ASevenSecondTransitionIsAFiveSecondOne) {
  VideoStudio s;
  VideoGen::TransitionRequest seven = bridge();
  seven.durationSec = 7;
  VideoGen::TransitionRequest five = bridge();
  VideoGen::TransitionRequest ten = bridge();
  ten.durationSec = 10;
  EXPECT_EQ(VideoGen::resultPath(seven), VideoGen::resultPath(five));
  EXPECT_NE(VideoGen::resultPath(ten), VideoGen::resultPath(five));
  EXPECT_EQ(VideoGen::keyParts(seven).at(3), "5");
  const auto got = outcome(VideoGen::generateTransition(seven));
  ASSERT_TRUE(got.value) << videoError(got).toStdString();
  EXPECT_EQ(got.value->durationSec, 5);
  EXPECT_EQ(s.stand.videoRequests("submit").at(0).json().value("durationSec"), 5);
}

TEST(VideoGen, SubmissionAnswers) {
  const struct {
    const char* name;
    Reply reply;
    QString polled;  // the id used; empty: the call fails
    QString failure;
  } cases[] = {
      {"requestId beats id",
       Reply::json(200, QJsonObject{{"id", "b"}, {"requestId", "a"}}),
       "a",
       {}},
      {"id when requestId is no string",
       Reply::json(201, QJsonObject{{"id", "b"}, {"requestId", 7}}),
       "b",
       {}},
      {"an empty id",
       Reply::json(200, QJsonObject{{"requestId", ""}}),
       {},
       "Video submit failed (200)"},
      {"422 with a list of details",
       Reply::json(422, QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", "m"}}}}}),
       {},
       "m"},
      {"a detail object",
       Reply::json(400, QJsonObject{{"detail", QJsonObject{{"message", "d"}}}}),
       {},
       "d"},
      {"an error string first",
       Reply::json(402, QJsonObject{{"error", "e"}, {"detail", QJsonObject{{"message", "d"}}}}),
       {},
       "e"},
      {"a page of HTML",
       Reply::text(502, "<html>bad gateway</html>"),
       {},
       "Video submit failed (502)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoStudio s;
    s.jobs->submitReplies.append(c.reply);
    s.jobs->everyStatus = statusReply("COMPLETED");
    const auto got = outcome(VideoGen::generateTransition(bridge()));
    const QString pending = VideoGen::pendingPath(VideoGen::resultPath(bridge()));
    if (c.polled.isEmpty()) {
      EXPECT_EQ(videoError(got), c.failure);
      EXPECT_FALSE(QFileInfo::exists(pending));
      EXPECT_TRUE(s.polledIds().isEmpty());
    } else {
      ASSERT_TRUE(got.value) << videoError(got).toStdString();
      EXPECT_EQ(s.polledIds(), QStringList{c.polled});
    }
  }
}

TEST(VideoGen, PollingToTheDeadlineAndResuming) {
  const QString timedOut = QStringLiteral("The video render took too long \u2014 try again.");
  {
    SCOPED_TRACE("a fresh job in an unknown state: polled to the deadline");
    VideoStudio s;
    s.jobs->everyStatus = statusReply("LOST");
    const auto got = outcome(VideoGen::generateTransition(bridge()));
    EXPECT_EQ(videoError(got), timedOut);
    EXPECT_EQ(s.polledIds().size(), 72);
    EXPECT_EQ(s.jobs->submits, 1);
    EXPECT_EQ(readAll(VideoGen::pendingPath(VideoGen::resultPath(bridge()))), "job-1");

    // The next call resumes that job with a deadline of its own.
    s.jobs->everyStatus.reset();
    const auto next = outcome(VideoGen::generateTransition(bridge()));
    ASSERT_TRUE(next.value) << videoError(next).toStdString();
    EXPECT_EQ(s.jobs->submits, 1);
    EXPECT_EQ(s.polledIds().last(), "job-1");
  }
  {
    SCOPED_TRACE("a stored job the service forgot: submitted anew once, the deadline kept");
    VideoStudio s;
    writeFile(VideoGen::pendingPath(VideoGen::resultPath(bridge())), "  old-1\n");
    for (int i = 0; i < 5; ++i) s.jobs->statusReplies.append(statusReply("IN_QUEUE"));
    s.jobs->statusReplies.append(statusReply("UNKNOWN"));
    s.jobs->everyStatus = Reply::json(200, QJsonObject{{"status", 3}});  // no state: unknown
    const auto got = outcome(VideoGen::generateTransition(bridge()));
    EXPECT_EQ(videoError(got), timedOut);
    EXPECT_EQ(s.jobs->submits, 1);
    const QStringList ids = s.polledIds();
    ASSERT_EQ(ids.size(), 72);  // 6 of the old job, 66 of the new, one deadline
    EXPECT_EQ(ids.mid(0, 6), QStringList(6, "old-1"));
    EXPECT_EQ(ids.mid(6), QStringList(66, "job-1"));
    EXPECT_EQ(readAll(VideoGen::pendingPath(VideoGen::resultPath(bridge()))), "job-1");
  }
  {
    SCOPED_TRACE("a blank request file counts as none");
    VideoStudio s;
    writeFile(VideoGen::pendingPath(VideoGen::resultPath(bridge())), " \n\t\n");
    ASSERT_TRUE(outcome(VideoGen::generateTransition(bridge())).value);
    EXPECT_EQ(s.jobs->submits, 1);
    EXPECT_EQ(s.polledIds(), QStringList{"job-1"});
  }
  {
    SCOPED_TRACE("answers that are not JSON keep the job polling");
    VideoStudio s;
    s.jobs->statusReplies = {Reply::text(200, "<html>busy</html>"), Reply::text(503, "")};
    const auto got = outcome(VideoGen::generateTransition(bridge()));
    ASSERT_TRUE(got.value) << videoError(got).toStdString();
    EXPECT_EQ(s.polledIds().size(), 3);
  }
  {
    SCOPED_TRACE("a status error ends the call, the job kept");
    VideoStudio s;
    s.jobs->statusReplies = {Reply::json(200, QJsonObject{{"error", "Content policy"}})};
    const auto got = outcome(VideoGen::generateTransition(bridge()));
    EXPECT_EQ(videoError(got), "Content policy");
    EXPECT_EQ(readAll(VideoGen::pendingPath(VideoGen::resultPath(bridge()))), "job-1");
  }
}

TEST(VideoGen, WhatADownloadMustBe) {
  if (GenerationStandIn::mp4(1).isEmpty()) GTEST_SKIP() << "ffmpeg is missing";
  QByteArray html = "<!DOCTYPE html><html><body>";
  while (html.size() < 10001 - 14) html += "<p>sign in</p>";
  html = html.left(10001 - 14) + "</body></html>";
  ASSERT_EQ(html.size(), 10001);
  const struct {
    const char* name;
    Reply reply;
    QString failure;  // empty: kept
  } cases[] = {
      {"10,000 bytes of MP4", Reply::text(200, GenerationStandIn::mp4(1, 10000)),
       "Downloading the generated video failed."},
      {"10,001 bytes of MP4", Reply::text(200, GenerationStandIn::mp4(1, 10001)), {}},
      {"10,001 bytes of HTML", Reply::text(200, html),
       "The generated video could not be read as a movie."},
      {"a 404 with a body", Reply::text(404, GenerationStandIn::mp4(1, 20000)),
       "Downloading the generated video failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoStudio s;
    s.jobs->downloadReplies.append(c.reply);
    const auto got = outcome(VideoGen::generateTransition(bridge()));
    const QString result = VideoGen::resultPath(bridge());
    const QString pending = VideoGen::pendingPath(result);
    const QStringList left = QDir(VideoGen::videosDirectory()).entryList(QDir::Files);
    if (c.failure.isEmpty()) {
      ASSERT_TRUE(got.value) << videoError(got).toStdString();
      EXPECT_EQ(readAll(result).size(), 10001);
      EXPECT_FALSE(QFileInfo::exists(pending));
      EXPECT_EQ(left, QStringList{QFileInfo(result).fileName()});
    } else {
      EXPECT_EQ(videoError(got), c.failure);
      EXPECT_FALSE(QFileInfo::exists(result));
      EXPECT_EQ(readAll(pending), "job-1");
      EXPECT_EQ(left, QStringList{QFileInfo(pending).fileName()}) << "no temporary file left";
    }
  }
}

TEST(VideoGen, ARaisedCancelEndsTheWaitAndKeepsTheJob) {
  VideoStudio s;
  s.jobs->pollsToFinish = 1000;
  // The real wait, stretched to an hour: only the cancel can end it.
  VideoGen::setTiming({{}, [](std::chrono::milliseconds, CancelFlag cancel) {
                         return HostedCall::pause(std::chrono::hours(1), cancel);
                       }});
  CancelFlag cancel;
  Running<Result<GeneratedVideo>> call(VideoGen::generateTransition(bridge(), cancel));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !s.polledIds().isEmpty(); }, 60000));
  cancel.cancel();
  ASSERT_TRUE(call.wait(60000));
  EXPECT_TRUE(call.out.failedWith<CancelledError>());
  EXPECT_EQ(s.polledIds().size(), 1);
  EXPECT_EQ(readAll(VideoGen::pendingPath(VideoGen::resultPath(bridge()))), "job-1");

  // A request held open is aborted by the cancel as well.
  s.jobs->statusReplies.append(GenerationStandIn::heldReply());
  CancelFlag second;
  Running<Result<GeneratedVideo>> held(VideoGen::generateTransition(bridge(), second));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return s.polledIds().size() == 2; }, 60000));
  second.cancel();
  ASSERT_TRUE(held.wait(60000));
  EXPECT_TRUE(held.out.failedWith<CancelledError>());
  EXPECT_EQ(s.jobs->submits, 1);
  EXPECT_EQ(readAll(VideoGen::pendingPath(VideoGen::resultPath(bridge()))), "job-1");
}

TEST(VideoGen, SigningOutBetweenPollsKeepsTheJobForLater) {
  VideoStudio s;
  s.jobs->pollsToFinish = 3;
  s.onWait = [&] { s.signedIn = false; };  // signed out after the first poll
  const auto first = outcome(VideoGen::generateTransition(bridge()));
  EXPECT_EQ(videoError(first), "Video generation isn't set up yet. Sign in.");
  EXPECT_EQ(s.polledIds(), QStringList{"job-1"});
  EXPECT_EQ(readAll(VideoGen::pendingPath(VideoGen::resultPath(bridge()))), "job-1");

  s.onWait = {};
  s.signedIn = true;
  const auto second = outcome(VideoGen::generateTransition(bridge()));
  ASSERT_TRUE(second.value) << videoError(second).toStdString();
  EXPECT_EQ(s.jobs->submits, 1);
  EXPECT_EQ(s.polledIds(), (QStringList{"job-1", "job-1", "job-1"}));
}

TEST(VideoGen, IdenticalCallsAtOnceShareOneJob) {
  VideoStudio s;
  s.jobs->pollsToFinish = 3;
  Running<Result<GeneratedVideo>> first(VideoGen::generateTransition(bridge()));
  Running<Result<GeneratedVideo>> second(VideoGen::generateTransition(bridge()));
  ASSERT_TRUE(first.wait() && second.wait());
  ASSERT_TRUE(first.out.value && second.out.value) << videoError(second.out).toStdString();
  EXPECT_EQ(first.out.value->path, second.out.value->path);
  EXPECT_EQ(s.jobs->submits, 1);
  EXPECT_EQ(s.polledIds().size(), 3);

  // A joined call that is cancelled ends alone; the job goes on.
  s.jobs->pollsToFinish = 2;
  CancelFlag cancel;
  Running<Result<GeneratedVideo>> owner(VideoGen::generateTransition(bridge("other")));
  Running<Result<GeneratedVideo>> joined(VideoGen::generateTransition(bridge("other"), cancel));
  cancel.cancel();
  ASSERT_TRUE(owner.wait() && joined.wait());
  EXPECT_TRUE(joined.out.failedWith<CancelledError>());
  ASSERT_TRUE(owner.out.value) << videoError(owner.out).toStdString();
  EXPECT_EQ(s.jobs->submits, 2);
}

// A hostile or broken video service, at submission and at download: each
// reply ends within the deadline, with memory bounded
// (HostedAttacks::kPeakGrowth), a short sentence, and no result or ".part"
// in the videos folder (a download's ".request" stays, to resume the job).
TEST(VideoGen, HostileRepliesEndShortAndKeepNothing) {
  using HostedAttacks::Attack;
  HostedAttacks::ShortLimits limits;
  const QString failedDownload = QStringLiteral("Downloading the generated video failed.");
  const QString longText = HostedCall::cleanText(HostedAttacks::longErrorText());
  struct Case {
    Attack attack;
    QString submitError;    // the failure of a submission begins so
    QString downloadError;  // and of a download
  };
  const Case cases[] = {
      {Attack::hugeLengthCut, "The video service sent more than 4 MiB",
       "The video service sent more than 4 MiB"},
      {Attack::cutWithinCap, "The reply of the video service was cut short",
       "The reply of the video service was cut short"},
      {Attack::endless, "The video service sent more than 4 MiB",
       "The video service sent more than 4 MiB"},
      {Attack::drip, "The video service did not answer within 3 seconds",
       "The video service did not answer within 3 seconds"},
      {Attack::hugeJsonError, "Video submit failed (500)", failedDownload},
      {Attack::longErrorText, longText, failedDownload},
  };
  for (const bool atDownload : {false, true}) {
    for (const Case& c : cases) {
      limits.setFor(c.attack);
      SCOPED_TRACE(std::string(HostedAttacks::nameOf(c.attack)) +
                   (atDownload ? " at download" : " at submission"));
      VideoStudio s;
      const QByteArray type = atDownload ? "video/mp4" : "application/json";
      (atDownload ? s.jobs->downloadReplies : s.jobs->submitReplies)
          .append(HostedAttacks::reply(c.attack, type));
      HostedAttacks::PeakMemory memory;
      QElapsedTimer clock;
      clock.start();
      const auto got = outcome(VideoGen::generateTransition(bridge()));
      EXPECT_LT(clock.elapsed(), HostedAttacks::kEndWithin.count());
      EXPECT_LT(memory.growth(), HostedAttacks::kPeakGrowth);
      ASSERT_TRUE(got.failure);
      EXPECT_EQ(got.failure->kind, QorError::Kind::hostedFailed);
      const QString error = videoError(got);
      EXPECT_TRUE(error.startsWith(atDownload ? c.downloadError : c.submitError))
          << error.toStdString();
      EXPECT_LE(error.size(), 200);
      const QString result = VideoGen::resultPath(bridge());
      const QStringList left =
          QDir(VideoGen::videosDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::System);
      EXPECT_EQ(left, atDownload ? QStringList{QFileInfo(VideoGen::pendingPath(result)).fileName()}
                                 : QStringList{})
          << left.join(", ").toStdString();
    }
  }
}
