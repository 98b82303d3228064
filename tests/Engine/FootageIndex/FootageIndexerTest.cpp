// Indexing files into footage notes with the model stood in by a scripted
// completion port: the evidence each kind of file gives, files that give
// nothing, stored records, batches four at a time, cancelling, background
// indexing and its chat line, and the notes summary the agent reads.

#include "Engine/FootageIndex/FootageIndexer.h"

#include "Engine/Color/FrameCapture.h"
#include "Engine/Footage/FootageCompletion.h"
#include "Engine/Library/LibraryMediaFixtures.h"
#include "Platform/Media/StillFrame.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <algorithm>
#include <chrono>

namespace {

using FootageCompletion::Reply;
using FootageCompletion::Request;
using FootageIndexer::Outcome;

// The model: records each request and answers `reply` (or `error`) after
// `delayMs`, counting the requests under way. With `batchOf` set, each
// answer waits until four requests are under way (or as many as the batch
// of that size still has to send).
struct ScriptedModel {
  QList<Request> requests;
  int inFlight = 0;
  int most = 0;
  int answered = 0;
  int delayMs = 0;
  int batchOf = 0;
  QString reply = QStringLiteral(R"({"summary":"A card.","editingPriority":4})");
  std::optional<QString> error;

  ScriptedModel() {
    FootageCompletion::install([this](Request r) { return answer(std::move(r)); });
  }
  ~ScriptedModel() { FootageCompletion::install({}); }

  QCoro::Task<Reply> answer(Request r) {
    requests.append(r);
    most = std::max(most, ++inFlight);
    if (delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    while (batchOf > 0 && inFlight < std::min(4, batchOf - answered))
      co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    --inFlight;
    ++answered;
    if (error) co_return Reply{{}, error};
    co_return Reply{QJsonArray{QJsonObject{{"type", "text"}, {"text", reply}}}, std::nullopt};
  }
};

QString stillFile(const QString& name, QSize size = {1000, 800}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(30, 90, 160));
  QPainter p(&image);
  p.fillRect(QRect(100, 100, 300, 200), Qt::yellow);
  p.end();
  static const QString folder = LibraryMedia::folder("footage-stills");
  const QString path = folder + u'/' + name;
  EXPECT_TRUE(image.save(path));
  return path;
}

MediaAsset assetOf(const QString& path, const QString& name, double duration, bool video,
                   bool audio, bool image) {
  MediaAsset a;
  a.name = name;
  a.url = QUrl::fromLocalFile(path);
  a.duration = duration;
  a.hasVideo = video;
  a.hasAudio = audio;
  a.isImage = image;
  QFile::remove(FootageNotes::cacheFile(a.url));  // no notes from an earlier run
  return a;
}

// Runs the event loop until `task` ends (a hang guard of two minutes).
template <class T>
T finished(QCoro::Task<T> task) {
  std::optional<T> value;
  auto runner = [&]() -> QCoro::Task<void> { value.emplace(co_await std::move(task)); };
  auto running = runner();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return value.has_value(); }, 120000));
  return value ? std::move(*value) : T{};
}

ProjectState projectOf(const QList<MediaAsset>& assets) {
  ProjectState s;
  for (const MediaAsset& a : assets) s.library.append(a);
  return s;
}

Outcome indexed(const MediaAsset& asset, bool force = false) {
  return finished(FootageIndexer::index(projectOf({asset}), asset, force));
}

QString textOf(const Request& r) { return r.content.last().toObject()["text"].toString(); }

}  // namespace

TEST(FootageIndexer, TileCountGrowsWithEachQuarterMinute) {
  const QList<std::pair<double, int>> cases = {{0, 6},    {14.9, 6}, {15.0, 7}, {29.99, 7},
                                               {269, 23}, {270, 24}, {5000, 24}};
  for (const auto& [duration, tiles] : cases) {
    SCOPED_TRACE(duration);
    EXPECT_EQ(FootageIndexer::tileCount(duration), tiles);
  }
}

TEST(FootageIndexer, AStillIsSentAsItselfWithOneTileAtZero) {
  ScriptedModel model;
  const QString path = stillFile("card.png");
  MediaAsset still = assetOf(path, "card", 0, true, false, true);
  still.width = 1000;
  still.height = 800;
  const Outcome o = indexed(still);
  ASSERT_FALSE(o.error) << o.error->toStdString();
  ASSERT_EQ(model.requests.size(), 1);
  const Request& r = model.requests[0];
  EXPECT_EQ(r.model, "claude-haiku-4-5-20251001");
  EXPECT_EQ(r.effort, "low");
  EXPECT_EQ(r.system, FootageIndexer::systemText());
  ASSERT_EQ(r.content.size(), 2);
  const MediaResult<QImage> picture = StillFrame::frame(path, 0, QSize(768, 768));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture.value().size(), QSize(768, 614));
  EXPECT_EQ(
      r.content[0].toObject(),
      (QJsonObject{
          {"type", "image"},
          {"source",
           QJsonObject{{"type", "base64"},
                       {"media_type", "image/jpeg"},
                       {"data", QString::fromLatin1(
                                    FrameCapture::jpegData(picture.value(), 0.7).toBase64())}}}}));
  EXPECT_EQ(textOf(r),
            "File: card — 0.0s 1000x800 (still image)\n"
            "Contact sheet tiles, reading order, source seconds: [0.0]\n\n"
            "Return the JSON sidecar now.");
  ASSERT_TRUE(o.intelligence);
  EXPECT_EQ(o.intelligence->editingPriority, 4);
  EXPECT_EQ(FootageNotes::read(still.url)->intelligence, o.intelligence);
  EXPECT_EQ(o.mediaId, still.id.toString(QUuid::WithoutBraces).toUpper());
  EXPECT_EQ(o.url, still.url);
}

TEST(FootageIndexer, AVideoIsSentAsASheetWithItsPictureReading) {
  ScriptedModel model;
  const QString path = LibraryMedia::silentVideo("footage-sheet.mp4", 16);
  ASSERT_FALSE(path.isEmpty());
  MediaAsset video = assetOf(path, "sheet", 16, true, false, false);
  video.width = 160;  // no height: written as 0
  const Outcome o = indexed(video);
  ASSERT_FALSE(o.error) << o.error->toStdString();
  ASSERT_EQ(model.requests.size(), 1);
  const QStringList lines = textOf(model.requests[0]).split(u'\n');
  ASSERT_EQ(lines.size(), 5) << textOf(model.requests[0]).toStdString();
  EXPECT_EQ(lines[0], "File: sheet — 16.0s 160x0");
  const FrameCapture::Sheet sheet = finished(FrameCapture::contactSheet(
      path, FrameCapture::belongsToProject(projectOf({video})), std::nullopt, std::nullopt, 7));
  EXPECT_EQ(sheet.times.size(), 7);
  QStringList times;
  for (double t : sheet.times) times.append(QString::asprintf("%.1f", t));
  EXPECT_EQ(lines[1],
            "Contact sheet tiles, reading order, source seconds: [" + times.join(", ") + "]");
  EXPECT_EQ(model.requests[0].content[0].toObject()["source"].toObject()["data"].toString(),
            sheet.jpegBase64);
  EXPECT_TRUE(QRegularExpression(R"(^Picture: average IRE \d+\.\d, saturation \d+\.\d$)")
                  .match(lines[2])
                  .hasMatch())
      << lines[2].toStdString();
  EXPECT_TRUE(o.intelligence->measured->ire);
  EXPECT_FALSE(o.intelligence->measured->speechDb);
}

TEST(FootageIndexer, ASoundFileSendsNoPictureAndItsMeasuredSound) {
  ScriptedModel model;
  const QString path = LibraryMedia::floatWav("footage-tone.wav", [] {
    QList<float> samples;
    for (int i = 0; i < 8000 * 3; ++i) samples.append(0.5f * std::sin(i * 0.35f));
    return samples;
  }());
  const MediaAsset sound = assetOf(path, "tone", 3, false, true, false);
  const Outcome o = indexed(sound);
  ASSERT_FALSE(o.error) << o.error->toStdString();
  ASSERT_EQ(model.requests.size(), 1);
  const Request& r = model.requests[0];
  ASSERT_EQ(r.content.size(), 1);  // no image block
  const QStringList lines = textOf(r).split(u'\n');
  EXPECT_EQ(lines[0], "File: tone — 3.0s (audio only)");
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[1].startsWith("Audio: speech ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("On-device sound classes: ")) << lines[2].toStdString();
  EXPECT_FALSE(textOf(r).contains("Contact sheet"));
  EXPECT_FALSE(textOf(r).contains("Picture:"));
  ASSERT_TRUE(o.intelligence);
  EXPECT_FALSE(o.intelligence->audioEvents.isEmpty());
  EXPECT_TRUE(o.intelligence->measured->speechDb);
}

// A header may claim far more sound than the file's bytes hold: 1,000
// samples at 1 Hz read as 1,000 s (16 million samples once resampled for
// listening). The sound of such a file is not listened to at all, so the
// work stays bounded by the file's size; with nothing else to go on the
// file gives nothing.
TEST(FootageIndexer, SoundClaimingMoreThanItsBytesHoldIsNotListenedTo) {
  ScriptedModel model;
  QList<float> samples;
  for (int i = 0; i < 1000; ++i) samples.append(0.5f * std::sin(i * 0.35f));
  const QString path = LibraryMedia::floatWav("footage-one-hertz.wav", samples, 1);
  const MediaAsset sound = assetOf(path, "one hertz", 1000, false, true, false);
  const QString analysed =
      SoundEvents::directory() + u'/' + SoundEvents::cacheKey(path) + QStringLiteral(".json");
  QFile::remove(analysed);
  const Outcome o = indexed(sound);
  EXPECT_EQ(o.error, "Nothing to index: no frames, no speech, no sound.");
  EXPECT_TRUE(model.requests.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(analysed)) << "its sound was classified";
}

TEST(FootageIndexer, AFileThatGivesNothingFailsWithoutARequest) {
  ScriptedModel model;
  const MediaAsset gone =
      assetOf(LibraryMedia::folder("footage-gone") + "/gone.m4a", "gone", 5, false, true, false);
  const Outcome o = indexed(gone);
  EXPECT_EQ(o.error, "Nothing to index: no frames, no speech, no sound.");
  EXPECT_FALSE(o.intelligence);
  EXPECT_TRUE(model.requests.isEmpty());
  EXPECT_FALSE(FootageNotes::read(gone.url));
}

TEST(FootageIndexer, WithoutAModelEveryFileFailsWithTheSignInText) {
  const MediaAsset still = assetOf(stillFile("unsigned.png"), "unsigned", 0, true, false, true);
  const Outcome o = indexed(still);
  EXPECT_EQ(o.error, "Sign in to use qor (Settings, account section).");
  EXPECT_FALSE(FootageNotes::read(still.url));
}

TEST(FootageIndexer, SignedOutFilesAreNotCalledUnreadable) {
  EXPECT_EQ(FootageIndexer::whisperLine(0, 30, 30, 30),
            "indexed 0 of 30 files in the background (30 not indexed: nobody is signed in — "
            "sign in under Settings, account section)");
  EXPECT_EQ(FootageIndexer::whisperLine(1, 3, 4, 2),
            "indexed 1 of 4 files in the background (1 could not be read; 2 not indexed: nobody "
            "is signed in — sign in under Settings, account section)");

  // A background batch with no model to ask (nobody signed in) says so.
  QList<MediaAsset> assets;
  for (int i = 0; i < 2; ++i)
    assets.append(assetOf(stillFile(QStringLiteral("signedout%1.png").arg(i)),
                          QStringLiteral("s%1").arg(i), 0, true, false, true));
  EXPECT_EQ(finished(FootageIndexer::autoIndexNow(assets)),
            "indexed 0 of 2 files in the background (2 not indexed: nobody is signed in — sign "
            "in under Settings, account section)");
}

TEST(FootageIndexer, AStoredRecordIsSkippedUnlessForcedAndAFailedRebuildKeepsIt) {
  ScriptedModel model;
  const MediaAsset still = assetOf(stillFile("stored.png"), "stored", 0, true, false, true);
  const Outcome first = indexed(still);
  ASSERT_TRUE(first.intelligence);

  const Outcome again = indexed(still);
  EXPECT_TRUE(again.skipped);
  EXPECT_EQ(again.seconds, 0);
  EXPECT_EQ(again.intelligence, first.intelligence);
  EXPECT_EQ(model.requests.size(), 1);

  model.reply = "I cannot help with that.";
  const Outcome forced = indexed(still, true);
  EXPECT_EQ(model.requests.size(), 2);
  EXPECT_EQ(forced.error, "The model did not return a usable sidecar: I cannot help with that.");
  EXPECT_EQ(FootageNotes::read(still.url)->intelligence, first.intelligence);

  model.error = "Request failed (500)";
  EXPECT_EQ(indexed(still, true).error, "Request failed (500)");
  EXPECT_EQ(FootageNotes::read(still.url)->intelligence, first.intelligence);
}

TEST(FootageIndexer, SentenceLinesEmitWholeSentencesUpToTheCap) {
  const auto words = [](const QList<std::tuple<QString, double, double>>& list) {
    QList<TranscriptWord> out;
    for (const auto& [text, start, end] : list) out.append({text, start, end, std::nullopt});
    return out;
  };
  EXPECT_EQ(FootageIndexer::sentenceLines({}, 5000), "");
  EXPECT_EQ(
      FootageIndexer::sentenceLines(
          words({{"Hi", 0, 0.4}, {"there.", 0.5, 1}, {"Why?", 1.2, 1.5}, {"so", 2, 2.2}}), 5000),
      "[0.0-1.0] Hi there.\n[1.2-1.5] Why?\n[2.0-2.2] so");

  // 4,990 characters emitted, then a 210-character sentence is still
  // emitted whole; the walk stops at the next word.
  const QString first = QString(4979, u'a') + u'.';
  const QString second = QString(199, u'b') + u'.';
  EXPECT_EQ(
      FootageIndexer::sentenceLines(words({{first, 0, 1}, {second, 1, 2}, {"more.", 2, 3}}), 5000),
      "[0.0-1.0] " + first + "\n[1.0-2.0] " + second + "\n… (transcript continues)");
  // Words that never end a sentence form one line, however long.
  EXPECT_EQ(FootageIndexer::sentenceLines(words({{QString(30, u'x'), 0, 1}, {"y", 1, 2}}), 20),
            "[0.0-2.0] " + QString(30, u'x') + " y\n… (transcript continues)");
  // Characters, not code units: 13 characters reach a cap of 13 but do not pass it.
  const QString accented = QString::fromUtf8("e\xCC\x81") + QString::fromUtf8("e\xCC\x81") + '.';
  EXPECT_EQ(FootageIndexer::sentenceLines(words({{accented, 0, 1}, {"z", 1, 2}}), 13),
            "[0.0-1.0] " + accented + "\n[1.0-2.0] z\n… (transcript continues)");
}

TEST(FootageIndexer, ABatchRunsFourAtATimeAndReportsEachFileAsItFinishes) {
  ScriptedModel model;
  model.delayMs = 20;
  model.batchOf = 10;
  QList<MediaAsset> assets;
  for (int i = 0; i < 10; ++i) {
    const QString name = i == 2 ? QStringLiteral("beach.mov") : QStringLiteral("still%1").arg(i);
    assets.append(
        assetOf(stillFile(QStringLiteral("batch%1.png").arg(i)), name, 0, true, false, true));
  }
  QStringList lines;
  const QList<Outcome> outcomes = finished(FootageIndexer::indexMany(
      projectOf(assets), assets, false, [&](const QString& line) { lines.append(line); }));
  ASSERT_EQ(outcomes.size(), 10);
  EXPECT_EQ(model.most, 4);
  ASSERT_EQ(lines.size(), 10);
  QSet<QUrl> files;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(lines[i], QStringLiteral("Indexed %1/10: %2").arg(i + 1).arg(outcomes[i].name));
    const auto input = std::find_if(assets.begin(), assets.end(),
                                    [&](const MediaAsset& a) { return a.url == outcomes[i].url; });
    ASSERT_NE(input, assets.end());
    EXPECT_EQ(input->name, outcomes[i].name);  // each outcome carries its own file
    files.insert(outcomes[i].url);
  }
  EXPECT_EQ(files.size(), 10);
  EXPECT_TRUE(finished(FootageIndexer::indexMany({}, {}, false)).isEmpty());
}

// Notes that could not be written (here a file stands where their folder
// goes; a full disk fails the same way) make the file a failure that says
// why: never "Indexed" for a record nothing will find.
TEST(FootageIndexer, ARecordThatCouldNotBeStoredIsAFailureInWords) {
  ScriptedModel model;
  const MediaAsset still = assetOf(stillFile("unstored.png"), "unstored", 0, true, false, true);
  const QString folder = FootageNotes::directory();
  const QString aside = folder + QStringLiteral(".aside");
  QDir(aside).removeRecursively();
  ASSERT_TRUE(QDir().rename(folder, aside));
  ASSERT_TRUE(MediaFiles::writeAll(folder, "in the way"));
  QStringList lines;
  const QList<Outcome> outcomes = finished(FootageIndexer::indexMany(
      projectOf({still}), {still}, false, [&](const QString& line) { lines.append(line); }));
  QFile::remove(folder);
  ASSERT_TRUE(QDir().rename(aside, folder));

  ASSERT_EQ(outcomes.size(), 1);
  EXPECT_EQ(model.requests.size(), 1);
  EXPECT_EQ(outcomes[0].error, "Couldn't save the notes of \"unstored.png\": not a directory.");
  EXPECT_FALSE(outcomes[0].intelligence);
  EXPECT_EQ(lines, QStringList{"Failed 1/1: unstored"});
}

TEST(FootageIndexer, ARaisedCancelStartsNoFurtherFile) {
  ScriptedModel model;
  model.delayMs = 20;
  model.batchOf = 4;  // the four first files answer once all four asked
  QList<MediaAsset> assets;
  for (int i = 0; i < 10; ++i)
    assets.append(assetOf(stillFile(QStringLiteral("cancel%1.png").arg(i)),
                          QStringLiteral("c%1").arg(i), 0, true, false, true));
  CancelFlag cancel;
  const QList<Outcome> outcomes = finished(FootageIndexer::indexMany(
      projectOf(assets), assets, false, [&](const QString&) { cancel.cancel(); }, cancel));
  // The four under way finish; none starts after the first finished.
  EXPECT_EQ(outcomes.size(), 4);
  EXPECT_EQ(model.requests.size(), 4);
}

TEST(FootageIndexer, BackgroundIndexingTellsTheChatOnce) {
  EXPECT_EQ(FootageIndexer::whisperLine(3, 1, 4),
            "indexed 3 of 4 files in the background (1 could not be read)");
  EXPECT_EQ(FootageIndexer::whisperLine(1, 0, 1),
            "indexed 1 file in the background — search_footage and the footage notes know them "
            "now");
  EXPECT_TRUE(FootageIndexer::whisperLine(2, 0, 2).startsWith("indexed 2 files in the background"));

  ScriptedModel model;
  QStringList whispers;
  NotificationHub& hub = NotificationHub::shared();
  const ObserverToken token = hub.addObserver(
      "qor.agentWhisper", [&](const QVariant& p) { whispers.append(p.toString()); });
  QList<MediaAsset> assets;
  for (int i = 0; i < 3; ++i)
    assets.append(assetOf(stillFile(QStringLiteral("auto%1.png").arg(i)),
                          QStringLiteral("a%1").arg(i), 0, true, false, true));

  UserDefaults::standard().setBool("qor.autoIndex", false);
  FootageIndexer::autoIndex(assets);
  EXPECT_TRUE(TestSupport::staysFalse([&] { return !whispers.isEmpty(); }, 300));
  EXPECT_TRUE(model.requests.isEmpty());

  UserDefaults::standard().remove("qor.autoIndex");  // never written: on
  FootageIndexer::autoIndex(assets);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !whispers.isEmpty(); }, 120000));
  EXPECT_EQ(whispers, QStringList{"indexed 3 files in the background — search_footage and the "
                                  "footage notes know them now"});
  for (const MediaAsset& a : assets) EXPECT_TRUE(FootageNotes::read(a.url)->intelligence);

  // Everything indexed: no work and no line.
  FootageIndexer::autoIndex(assets);
  EXPECT_TRUE(TestSupport::staysFalse([&] { return whispers.size() > 1; }, 300));
  EXPECT_EQ(model.requests.size(), 3);
  hub.removeObserver(token);
}

TEST(FootageIndexer, TheSummaryRowKeepsHeadlinesOrEveryNonEmptyField) {
  FootageNotes::Intelligence empty;
  const QJsonObject compactEmpty = FootageIndexer::summaryRow(empty, false);
  EXPECT_EQ(compactEmpty, (QJsonObject{{"summary", ""},
                                       {"keywords", QJsonArray{}},
                                       {"energy", ""},
                                       {"emotion", ""},
                                       {"pacing", ""},
                                       {"editingPriority", 3},
                                       {"suitableForOpening", false},
                                       {"suitableForClosing", false},
                                       {"moments", 0}}));
  QJsonObject fullEmpty = compactEmpty;
  fullEmpty["moments"] = QJsonArray{};
  for (const char* key : {"shotTypes", "dominantColors", "quotes"}) fullEmpty[key] = QJsonArray{};
  fullEmpty["cameraMovement"] = "";
  fullEmpty["lighting"] = "";
  EXPECT_EQ(FootageIndexer::summaryRow(empty, true), fullEmpty);

  FootageNotes::Intelligence r;
  r.speakers = 2;
  r.moments = {{12.5, 18, "the table is unveiled", "high", "reveal"},
               {1, 2, "b", "low", "broll"},
               {3, 4, "c", "critical", "hook"},
               {5, 6, "d", "High", "hook"},
               {7, 8, "e", "high", "reaction"},
               {9, 10, "f", "critical", "conclusion"}};
  for (int i = 0; i < 20; ++i) r.audioEvents.append({"speech", double(i), i + 1.0, std::nullopt});
  r.measured = FootageNotes::Measured{};
  r.primarySubject = "a table";
  r.containsDemonstration = true;
  const QJsonObject compact = FootageIndexer::summaryRow(r, false);
  EXPECT_EQ(compact["moments"], 6);
  EXPECT_EQ(compact["speakers"], 2);
  EXPECT_EQ(compact["topMoments"], (QJsonArray{"[12.5-18.0] reveal: the table is unveiled",
                                               "[3.0-4.0] hook: c", "[7.0-8.0] reaction: e"}));
  const QJsonObject full = FootageIndexer::summaryRow(r, true);
  EXPECT_EQ(full["moments"].toArray().size(), 6);
  EXPECT_EQ(full["audioEvents"].toArray().size(), 16);
  EXPECT_FALSE(full["audioEvents"].toArray()[0].toObject().contains("confidence"));
  EXPECT_FALSE(full.contains("measured"));  // present but every value absent
  EXPECT_EQ(full["content"], (QJsonObject{{"primarySubject", "a table"}}));
  EXPECT_EQ(full["containsDemonstration"], true);
  EXPECT_FALSE(full.contains("suitableForTransition"));
  EXPECT_EQ(full["suitableForOpening"], false);
  EXPECT_FALSE(full.contains("standouts"));
  EXPECT_FALSE(full.contains("technical"));
}

TEST(FootageIndexer, StoppedPoolHoldsNoWork) {
  ScriptedModel model;
  QList<MediaAsset> assets;
  for (int i = 0; i < 6; ++i)
    assets.append(assetOf(stillFile(QStringLiteral("stop%1.png").arg(i)),
                          QStringLiteral("s%1").arg(i), 0, true, false, true));
  QList<Outcome> outcomes;
  bool done = false;
  auto run = [&]() -> QCoro::Task<void> {
    outcomes = co_await FootageIndexer::indexMany(projectOf(assets), assets, false);
    done = true;
  };
  auto running = run();
  FootageIndexer::stopWork();
  EXPECT_EQ(FootageIndexer::poolWork(), 0);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return done; }, 120000));
  EXPECT_EQ(outcomes.size(), 6);  // every file ends, without the pool's work
  FootageIndexer::testing::resumeWork();
}
