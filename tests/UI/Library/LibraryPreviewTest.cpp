// The preview card's own player: a span plays from its start and jumps
// back at its end, a whole file plays once, an image makes no player, and
// a new item or a closed card stops and drops the old player first.

#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "support/TestSupport.h"
#include "UI/Library/LibraryPlayer.h"
#include "UI/Library/LibraryPreview.h"
#include "UI/Library/LibraryThumbs.h"

#include <QAbstractButton>

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

QString clipWithTone() {
  const QString path = QDir::tempPath() + QStringLiteral("/library-preview-tone.mp4");
  if (QFile::exists(path)) return path;
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",
                                          "error",
                                          "-y",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "testsrc=size=160x90:rate=25",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "sine=frequency=440:sample_rate=48000",
                                          "-t",
                                          "20",
                                          "-pix_fmt",
                                          "yuv420p",
                                          "-c:v",
                                          "mpeg4",
                                          "-c:a",
                                          "aac",
                                          "-shortest",
                                          path});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
  return path;
}

LibraryHit hitOf(const QString& path, double duration, std::optional<LibraryHit::Span> span) {
  MediaAsset asset;
  asset.name = QStringLiteral("tone");
  asset.url = QUrl::fromLocalFile(path);
  asset.duration = duration;
  LibraryHit hit = LibraryHit::projectTile(asset);
  hit.span = span;
  return hit;
}

struct LibraryPreviewCard : ::testing::Test {
  QString path;
  LibraryThumbs thumbs{[](QString, double, bool) { return std::optional<QImage>(); }};
  std::unique_ptr<LibraryPreview> card;
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
      GTEST_SKIP() << "no ffmpeg";
    path = clipWithTone();
    ASSERT_FALSE(path.isEmpty());
    card = std::make_unique<LibraryPreview>(thumbs);
    card->resize(320, 240);
    card->show();
  }
  void TearDown() override {
    card.reset();
    // The dropped players' background work (sound mixes, decoders) ends
    // before the process does.
    QTest::qWait(300);
    QThreadPool::globalInstance()->waitForDone(TestSupport::hangGuardMs());
    LibraryThumbs::pool().waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(100);
  }
};

}  // namespace

TEST_F(LibraryPreviewCard, ASpanLoopsFromItsStart) {
  card->setHit(hitOf(path, 20, LibraryHit::Span{12.0, 15.5}));
  LibraryPlayer* player = card->player();
  ASSERT_TRUE(player);
  EXPECT_NEAR(player->controller().currentTime(), 12.0, 0.05);
  EXPECT_TRUE(player->controller().isPlaying());
  const auto& audio = player->document().state().audio;
  ASSERT_EQ(audio.size(), 1);
  EXPECT_DOUBLE_EQ(audio.at(0).volume, 0.8);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return player->loops() >= 1; }, 30000));
  EXPECT_LT(player->controller().currentTime(), 15.5);
  EXPECT_GE(player->controller().currentTime(), 12.0 - 0.05);
  EXPECT_TRUE(player->controller().isPlaying());
}

TEST_F(LibraryPreviewCard, AWholeFilePlaysOnceAndAnImageMakesNone) {
  card->setHit(hitOf(path, 20, std::nullopt));
  ASSERT_TRUE(card->player());
  EXPECT_NEAR(card->player()->controller().currentTime(), 0, 0.05);
  EXPECT_TRUE(card->player()->controller().isPlaying());
  EXPECT_FALSE(card->player()->span());

  QPointer<PlaybackController> old(&card->player()->controller());
  MediaAsset still;
  still.url = QUrl::fromLocalFile(QStringLiteral("/m/still.png"));
  still.isImage = true;
  card->setHit(LibraryHit::projectTile(still));
  EXPECT_FALSE(card->player());
  EXPECT_FALSE(old);  // stopped and gone

  LibraryHit none;  // no file
  card->setHit(none);
  EXPECT_FALSE(card->player());
  EXPECT_FALSE(card->addButton()->isVisibleTo(card.get()));
}

TEST_F(LibraryPreviewCard, ANewItemOrAHiddenCardStopsTheOldPlayer) {
  card->setHit(hitOf(path, 20, LibraryHit::Span{2.0, 4.0}));
  QPointer<PlaybackController> first(&card->player()->controller());
  card->setHit(hitOf(path, 20, LibraryHit::Span{12.0, 15.5}));
  EXPECT_FALSE(first);
  ASSERT_TRUE(card->player());
  QPointer<PlaybackController> second(&card->player()->controller());
  card->hide();
  EXPECT_FALSE(second);
  EXPECT_FALSE(card->player());
}
