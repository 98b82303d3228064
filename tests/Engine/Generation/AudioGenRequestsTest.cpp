// The audio client's transport against the stand-in: the sign-in gate, the
// wire forms, how answers are judged, the disk check, shared requests and
// cancellation.

#include "AudioGenFixtures.h"
#include "support/HostedAttacks.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

namespace {

using namespace AudioGenFixtures;
using Reply = StandInBackend::Reply;
using Fault = GenerationStandIn::Fault;

QByteArray randomBytes(int n) {
  QByteArray out(n, '\0');
  QRandomGenerator rng(7);
  for (char& c : out) c = char(rng.bounded(256));
  return out;
}

QCoro::Task<QByteArray> askForAudio(QString action, CancelFlag cancel) {
  const AudioGen::Reply reply = co_await AudioGen::jsonCall(action, {}, cancel);
  co_await AudioGen::judgeAudio(reply);
  co_return reply.body;
}

}  // namespace

TEST(AudioGenRequests, SignedOutSendsNothing) {
  StandInBackend backend;
  HostedRoutes::install({});
  const auto json = outcome(AudioGen::jsonCall("music", {}, {}));
  const auto form = outcome(AudioGen::multipartCall("isolate", {}, "a.m4a", "bytes", {}));
  EXPECT_EQ(json.audioError(), "The sound studio isn't set up yet. Sign in.");
  EXPECT_EQ(form.audioError(), "The sound studio isn't set up yet. Sign in.");
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST(AudioGenRequests, JsonAndMultipartGoOutAsBuilt) {
  Studio s;
  s.studio.enqueue(Reply::json(200, QJsonObject{}).withHeader("x-qor-run", "run-7"));
  s.studio.enqueue(Reply::json(200, QJsonObject{}));
  // A body's own "action" gives way to the call's; only an absorbing call
  // hands its reply to the port.
  const auto absorbed = outcome(AudioGen::jsonCall("music", {{"action", "tts"}, {"prompt", "rain"}},
                                                   {}, AudioGen::Absorb::yes));
  const auto notAbsorbed = outcome(AudioGen::jsonCall("sfx", {{"text", "door"}}, {}));
  ASSERT_TRUE(absorbed.value && notAbsorbed.value);
  EXPECT_EQ(s.absorbed, (QList<QByteArray>{"run-7"}));
  const QList<StandInBackend::Request> sent = s.studio.requests();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].json(),
            QJsonDocument::fromJson(R"({"action":"music","prompt":"rain"})").object());
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
  EXPECT_EQ(sent[0].header("authorization"), "Bearer token-1");
  EXPECT_EQ(sent[0].header("apikey"), StandInBackend::anonKey().toUtf8());
  EXPECT_EQ(GenerationStandIn::action(sent[1]), "sfx");

  s.studio.enqueue(Reply::json(200, QJsonObject{}));
  const QByteArray file("\x00\x01--qor-\r\nm4a\xff", 14);
  const auto form = outcome(AudioGen::multipartCall("clone_voice",
                                                    {{"name", "My voice"}, {"description", "warm"}},
                                                    "take \"1\"\r\n.m4a", file, {}));
  ASSERT_TRUE(form.value);
  const StandInBackend::Request r = s.studio.requests().last();
  const QByteArray type = r.header("content-type");
  const QRegularExpression boundaryForm("^multipart/form-data; boundary=(qor-[0-9A-F-]{36})$");
  const QRegularExpressionMatch m = boundaryForm.match(QString::fromUtf8(type));
  ASSERT_TRUE(m.hasMatch()) << type.toStdString();
  const QByteArray b = m.captured(1).toUtf8();
  EXPECT_EQ(b.size(), 40);
  EXPECT_EQ(r.body, "--" + b +
                        "\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nclone_voice\r\n"
                        "--" +
                        b +
                        "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nMy voice\r\n"
                        "--" +
                        b +
                        "\r\nContent-Disposition: form-data; name=\"description\"\r\n\r\nwarm\r\n"
                        "--" +
                        b +
                        "\r\nContent-Disposition: form-data; name=\"file\"; "
                        "filename=\"take %221%22.m4a\"\r\nContent-Type: audio/mp4\r\n\r\n" +
                        file + "\r\n--" + b + "--\r\n");
  // No fields: the action, the file, the closing line.
  EXPECT_EQ(AudioGen::multipartBody("qor-B", "isolate", {}, "a.m4a", "F"),
            "--qor-B\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nisolate\r\n"
            "--qor-B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.m4a\"\r\n"
            "Content-Type: audio/mp4\r\n\r\nF\r\n--qor-B--\r\n");
}

// The form read from a file, straight into its place, is byte for byte the
// form of the same bytes; a file that cannot be read sends nothing.
TEST(AudioGenRequests, FileFormGoesOutAsTheFormOfItsBytes) {
  Studio s;
  QTemporaryDir dir;
  const QByteArray file = randomBytes(300'001) + QByteArray("\r\n--qor-\r\n", 10);
  const QString path = dir.filePath("take \"2\".m4a");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(file), file.size());
  f.close();

  s.studio.enqueue(Reply::json(200, QJsonObject{}));
  const auto sent = outcome(AudioGen::multipartFileCall("restudio", {{"voiceId", "v1"}}, path, {}));
  ASSERT_TRUE(sent.value) << sent.audioError().toStdString();
  ASSERT_EQ(s.studio.requests().size(), 1);
  const StandInBackend::Request r = s.studio.requests()[0];
  const QByteArray type = r.header("content-type");
  const QByteArray b = type.mid(type.indexOf("boundary=") + 9);
  EXPECT_EQ(r.body, AudioGen::multipartBody(QString::fromUtf8(b), "restudio", {{"voiceId", "v1"}},
                                            "take \"2\".m4a", file));

  const auto gone =
      outcome(AudioGen::multipartFileCall("isolate", {}, dir.filePath("gone.m4a"), {}));
  EXPECT_TRUE(gone.audioError().startsWith("The audio could not be read: "))
      << gone.audioError().toStdString();
  EXPECT_EQ(s.studio.requests().size(), 1);
}

TEST(AudioGenRequests, JudgesAnswers) {
  const QByteArray mp3 = GenerationStandIn::mp3(1.0);
  ASSERT_GT(mp3.size(), 1001);
  struct Case {
    const char* what;
    AudioGen::Reply reply;
    QString error;  // empty: accepted
  };
  const QByteArray json = R"({"error":"quota reached"})";
  const Case cases[] = {
      {"1000 bytes",
       {200, "audio/mpeg", QByteArray(1000, 'a')},
       "Audio generation returned an empty file"},
      // Typed as sound and long enough, but no sample decodes.
      {"1001 bytes typed audio",
       {200, "audio/mpeg", QByteArray(1001, 'a')},
       "Audio generation returned something that is not audio"},
      {"5,000 random bytes typed audio",
       {200, "audio/mpeg", randomBytes(5000)},
       "Audio generation returned something that is not audio"},
      {"mp3 typed audio", {200, "audio/mpeg", mp3}, ""},
      {"a long error text, cleaned and cut",
       {500, "application/json",
        QJsonDocument(QJsonObject{{"error", HostedAttacks::longErrorText()}}).toJson()},
       HostedCall::cleanText(HostedAttacks::longErrorText())},
      {"json error with 200", {200, "application/json; charset=utf-8", json}, "quota reached"},
      {"500 plain", {500, "text/plain", "upstream broke"}, "Audio generation failed (500)"},
      {"400 object error",
       {400, "application/json", R"({"error":{"message":"x"}})"},
       "Audio generation failed (400)"},
      {"422 detail list",
       {422, "application/json", R"({"detail":[{"msg":"x"}]})"},
       "Audio generation failed (422)"},
      {"error text on a 500", {500, "application/json", json}, "quota reached"},
      {"html page with 200",
       {200, "text/html", QByteArray(4000, '<')},
       "Audio generation returned something that is not audio"},
      {"mp3 without a type", {200, "", mp3}, ""},
      {"mp3 as octets", {200, "application/octet-stream", mp3}, ""},
  };
  for (const Case& c : cases) {
    const Result<void> judged = AudioGen::validateAudio(c.reply);
    EXPECT_EQ(judged ? QString() : judged.error().reason, c.error) << c.what;
    if (!judged) EXPECT_EQ(judged.error().kind, QorError::Kind::generationFailed) << c.what;
  }

  // Over the wire: the stand-in's faults end as the same texts.
  Studio s;
  const std::pair<Fault, QString> faults[] = {
      {Fault::shortBody, "Audio generation returned an empty file"},
      {Fault::jsonError200, GenerationStandIn::faultText()},
      {Fault::plain500, "Audio generation failed (500)"},
      {Fault::list422, "Audio generation failed (422)"},
      {Fault::objectError400, "Audio generation failed (400)"},
      {Fault::html200, "Audio generation returned something that is not audio"},
  };
  for (const auto& [fault, text] : faults) {
    s.studio.enqueue(GenerationStandIn::fault(fault));
    EXPECT_EQ(outcome(askForAudio("music", {})).audioError(), text);
  }
}

TEST(AudioGenRequests, PreflightAsksForTheSoundsLength) {
  struct Case {
    double seconds;
    qint64 bytes;
  };
  for (const Case& c : {Case{0.2, 16000}, Case{300, 4800000}, Case{12.5, 200000}}) {
    EXPECT_EQ(AudioGen::preflightBytes(c.seconds), c.bytes) << c.seconds;
    DiskGuard::Probe probe;
    probe.available = [](const QString&) { return std::optional<qint64>(1000); };
    try {
      AudioGen::preflight(c.seconds, probe);
      ADD_FAILURE() << "a full disk passed";
    } catch (const DiskGuard::Failure& f) {
      EXPECT_EQ(f.kind, DiskGuard::Failure::Kind::outOfSpace);
      EXPECT_EQ(f.needed, c.bytes + DiskGuard::kSafetyMargin);
    }
  }
  EXPECT_NO_THROW(AudioGen::preflight(30));  // the sandbox's disk has room
}

TEST(AudioGenRequests, IdenticalRequestsShareOneAndCancelEndsAtOnce) {
  Studio s;
  const QString path = AudioGen::soundPath("gen-music-", AudioGen::hash({"music", "rain"}));
  const QByteArray mp3 = GenerationStandIn::mp3(2.0);
  s.studio.enqueue(GenerationStandIn::audio(2.0, 300));
  const auto make = [] { return askForAudio("music", {}); };
  Running<bool> first(AudioGen::fill(path, make, {}));
  Running<bool> second(AudioGen::fill(path, make, {}));
  ASSERT_TRUE(first.wait() && second.wait());
  ASSERT_FALSE(first.out.error || second.out.error);
  EXPECT_FALSE(*first.out.value);
  EXPECT_FALSE(*second.out.value);
  EXPECT_EQ(s.studio.requests().size(), 1);
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), mp3);
  // Asked again: from disk, nothing sent.
  EXPECT_TRUE(*outcome(AudioGen::fill(path, make, {})).value);
  EXPECT_EQ(s.studio.requests().size(), 1);

  // A reply held open: the owner's cancel ends its call and the request; a
  // caller that joined it asks again on its own.
  const QString other = AudioGen::soundPath("gen-sfx-", AudioGen::hash({"sfx", "door"}));
  s.studio.enqueue(GenerationStandIn::held());
  s.studio.enqueue(GenerationStandIn::audio(1.0));
  CancelFlag cancel;
  Running<bool> owner(AudioGen::fill(
      other, [cancel] { return askForAudio("sfx", cancel); }, cancel));
  Running<bool> joiner(AudioGen::fill(other, [] { return askForAudio("sfx", {}); }, {}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return s.studio.requests().size() == 2; }));
  cancel.cancel();
  ASSERT_TRUE(owner.wait());
  EXPECT_TRUE(owner.out.failedWith<CancelledError>());
  ASSERT_TRUE(joiner.wait());
  ASSERT_TRUE(joiner.out.value) << joiner.out.audioError().toStdString();
  EXPECT_FALSE(*joiner.out.value);
  EXPECT_EQ(s.studio.requests().size(), 3);
  EXPECT_TRUE(QFile::exists(other));

  // A cancelled call leaves nothing behind; a joiner's own cancel ends only
  // its wait.
  const QString third = AudioGen::soundPath("gen-sfx-", AudioGen::hash({"sfx", "bell"}));
  s.studio.enqueue(GenerationStandIn::held());
  CancelFlag ownerCancel;
  CancelFlag joinerCancel;
  Running<bool> holder(AudioGen::fill(
      third, [ownerCancel] { return askForAudio("sfx", ownerCancel); }, ownerCancel));
  Running<bool> waiter(AudioGen::fill(
      third, [] { return askForAudio("sfx", {}); }, joinerCancel));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return s.studio.requests().size() == 4; }));
  joinerCancel.cancel();
  ASSERT_TRUE(waiter.wait());
  EXPECT_TRUE(waiter.out.failedWith<CancelledError>());
  EXPECT_FALSE(holder.out.done);
  ownerCancel.cancel();
  ASSERT_TRUE(holder.wait());
  EXPECT_TRUE(holder.out.failedWith<CancelledError>());
  EXPECT_FALSE(QFile::exists(third));
  EXPECT_EQ(s.studio.requests().size(), 4);
}

// A hostile or broken sound studio: each reply ends within the deadline,
// with memory bounded (HostedAttacks::kPeakGrowth), a short sentence, and
// no take, sidecar or ".part" left in the sounds folder.
TEST(AudioGenRequests, HostileRepliesEndShortAndKeepNothing) {
  using HostedAttacks::Attack;
  HostedAttacks::ShortLimits limits;
  Studio s;
  struct Case {
    Attack attack;
    QString error;  // the failure begins so
  };
  const Case cases[] = {
      {Attack::hugeLengthCut, "The sound studio sent more than 4 MiB"},
      {Attack::cutWithinCap, "The reply of the sound studio was cut short"},
      {Attack::endless, "The sound studio sent more than 4 MiB"},
      {Attack::drip, "The sound studio did not answer within 3 seconds"},
      {Attack::hugeJsonError, "Audio generation failed (500)"},
      {Attack::longErrorText, HostedCall::cleanText(HostedAttacks::longErrorText())},
  };
  int n = 0;
  for (const Case& c : cases) {
    limits.setFor(c.attack);
    SCOPED_TRACE(HostedAttacks::nameOf(c.attack));
    s.studio.enqueue(
        HostedAttacks::reply(c.attack, "audio/mpeg", 500, GenerationStandIn::mp3(1.0)));
    HostedAttacks::PeakMemory memory;
    QElapsedTimer clock;
    clock.start();
    const auto made =
        outcome(AudioGen::generateSFX({QStringLiteral("door %1").arg(++n), 1.0, false, 0.3}, {}));
    EXPECT_LT(clock.elapsed(), HostedAttacks::kEndWithin.count());
    EXPECT_LT(memory.growth(), HostedAttacks::kPeakGrowth);
    ASSERT_TRUE(made.failure);
    EXPECT_EQ(made.failure->kind, QorError::Kind::generationFailed);
    const QString error = made.audioError();
    EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
    EXPECT_LE(error.size(), 200);
    EXPECT_TRUE(QDir(AudioGen::soundsDirectory())
                    .entryList(QDir::Files | QDir::Hidden | QDir::System)
                    .isEmpty());
  }
}

// Each operation answers its failure as a QorError of the kind the tool
// bodies read its cause from: the studio's refusal, nobody signed in, the
// caller's cancel; and keeps nothing for it.
TEST(AudioGenRequests, OperationsAnswerEachFailureWithItsKind) {
  using Kind = QorError::Kind;
  QTemporaryDir dir;
  const QString recording = dir.filePath("take.m4a");
  QFile f(recording);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4000, 'r'));
  f.close();
  using Answer = std::optional<QorError>;
  const std::function<Answer(CancelFlag)> operations[] = {
      [](CancelFlag c) {
        return outcome(AudioGen::generateSFX({"door", 1.0, false, 0.3}, c)).failure;
      },
      [](CancelFlag c) { return outcome(AudioGen::speak("Hello there", "v1", {}, c)).failure; },
      [&](CancelFlag c) { return outcome(AudioGen::isolate(recording, c)).failure; },
      [&](CancelFlag c) {
        return outcome(AudioGen::cloneVoice("qor: me", recording, std::nullopt, c)).failure;
      },
  };
  struct Case {
    const char* what;
    std::function<void(Studio&, CancelFlag&)> arrange;
    Kind kind;
    QString text;
  };
  const Case cases[] = {
      {"the studio refuses",
       [](Studio& s, CancelFlag&) { s.studio.enqueue(GenerationStandIn::fault(Fault::plain500)); },
       Kind::generationFailed, ""},
      {"signed out", [](Studio&, CancelFlag&) { HostedRoutes::install({}); }, Kind::notSignedIn,
       AudioGen::notConfiguredText()},
      {"stopped first", [](Studio&, CancelFlag& c) { c.cancel(); }, Kind::cancelled, "cancelled"},
  };
  for (const Case& c : cases) {
    for (std::size_t op = 0; op < std::size(operations); ++op) {
      Studio s;
      CancelFlag cancel;
      c.arrange(s, cancel);
      const Answer failure = operations[op](cancel);
      ASSERT_TRUE(failure) << c.what << " #" << op;
      EXPECT_EQ(failure->kind, c.kind) << c.what << " #" << op;
      if (!c.text.isEmpty()) EXPECT_EQ(failure->reason, c.text) << c.what << " #" << op;
      EXPECT_FALSE(failure->reason.isEmpty()) << c.what << " #" << op;
      const QStringList kept =
          QDir(AudioGen::soundsDirectory()).entryList(QDir::Files | QDir::NoDotAndDotDot);
      EXPECT_TRUE(kept.isEmpty()) << c.what << " #" << op << ": " << kept.join(' ').toStdString();
    }
  }
}
