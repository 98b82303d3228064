#include "UI/Common/DropResolve.h"

#include "FakeDropItem.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Awaits the resolution into `out` (a plain function: a coroutine lambda's
// captures would not outlive its first suspension).
QCoro::Task<> collect(DropItemProviders providers, std::optional<DropResolve::Outcome>* out) {
  auto resolving = DropResolve::urls(std::move(providers));
  *out = co_await resolving;
}

struct DropResolveTest : ::testing::Test {
  QTemporaryDir media;

  QString makeFile(const QString& name, const QByteArray& bytes = "data") {
    const QString path = media.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  static DropResolve::Outcome resolve(const DropItemProviders& providers) {
    std::optional<DropResolve::Outcome> outcome;
    collect(providers, &outcome);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return outcome.has_value(); }, 10000));
    return outcome.value_or(DropResolve::Outcome{});
  }

  static QStringList dropFolderEntries() {
    return QDir(DropResolve::dropFolder()).entryList(QDir::Files);
  }
};

TEST_F(DropResolveTest, EmptyDropGivesNothingAndNoFailures) {
  EXPECT_EQ(resolve({}), DropResolve::Outcome{});
}

TEST_F(DropResolveTest, TwentyFilesComeBackInDropOrderWithEightLoadsAtMost) {
  auto gauge = std::make_shared<Gauge>();
  DropItemProviders providers;
  QList<QUrl> expected;
  for (int i = 0; i < 20; ++i) {
    const QString path = media.filePath(QStringLiteral("clip%1.mov").arg(i));
    // Early items are slow, so later ones finish first.
    providers << FakeDropItem::file(path, gauge, i < 4 ? 120 : 10 + (i % 3) * 15);
    expected << QUrl::fromLocalFile(path);
  }
  const QStringList before = dropFolderEntries();
  const DropResolve::Outcome outcome = resolve(providers);
  EXPECT_EQ(outcome.urls, expected);
  EXPECT_EQ(outcome.failed, 0);
  EXPECT_EQ(gauge->loads.load(), 20);  // each exactly once
  EXPECT_LE(gauge->most.load(), DropResolve::kMaxInFlight);
  EXPECT_GT(gauge->most.load(), 1);
  EXPECT_EQ(dropFolderEntries(), before);  // files are used where they lie
}

TEST_F(DropResolveTest, OneProviderResolvesAsItsItemsAllow) {
  const QString png = makeFile(QStringLiteral("handed.png"), "picture");
  const QString jpeg = makeFile(QStringLiteral("other.jpeg"), "second");
  const struct {
    const char* name;
    std::function<void(FakeDropItem&)> script;
    std::optional<QString> url;     // exact result, when known
    std::optional<QString> copyOf;  // a private copy of this file
    QStringList asked;
  } cases[] = {
      {"file URL used as is, no existence test",
       [](FakeDropItem& f) {
         f.fileItem = true;
         f.item = QUrl::fromLocalFile(QStringLiteral("/nowhere/a.mov"));
       },
       QStringLiteral("file:///nowhere/a.mov"),
       std::nullopt,
       {}},
      {"URL bytes",
       [](FakeDropItem& f) {
         f.fileItem = true;
         f.item = QByteArray("file:///tmp/b.mp4");
       },
       QStringLiteral("file:///tmp/b.mp4"),
       std::nullopt,
       {}},
      {"text that is no URL: nothing, media untried",
       [png](FakeDropItem& f) {
         f.fileItem = true;
         f.item = QStringLiteral("not a url at all");
         f.types = {QStringLiteral("image/png")};
         f.representations[QStringLiteral("image/png")] = png;
       },
       std::nullopt,
       std::nullopt,
       {}},
      {"item of another kind falls through to a picture",
       [png](FakeDropItem& f) {
         f.fileItem = true;
         f.item = DropItemProvider::Other{};
         f.types = {QStringLiteral("image/png")};
         f.representations[QStringLiteral("image/png")] = png;
       },
       std::nullopt,
       png,
       {QStringLiteral("image/png")}},
      {"browser picture: a private copy",
       [png](FakeDropItem& f) {
         f.types = {QStringLiteral("text/html"), QStringLiteral("image/png")};
         f.representations[QStringLiteral("image/png")] = png;
       },
       std::nullopt,
       png,
       {QStringLiteral("image/png")}},
      {"first copy fails, the second is used",
       [jpeg](FakeDropItem& f) {
         f.types = {QStringLiteral("image/png"), QStringLiteral("no/such-type"),
                    QStringLiteral("image/jpeg")};
         f.representations[QStringLiteral("image/jpeg")] = jpeg;
       },
       std::nullopt,
       jpeg,
       {QStringLiteral("image/png"), QStringLiteral("image/jpeg")}},
      {"only text and a web link: nothing",
       [](FakeDropItem& f) {
         f.types = {QStringLiteral("text/plain"), QStringLiteral("text/uri-list")};
       },
       std::nullopt,
       std::nullopt,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = std::make_shared<FakeDropItem>();
    c.script(*item);
    const DropResolve::Outcome outcome = resolve({item});
    EXPECT_EQ(item->asked, c.asked);
    if (c.url) {
      ASSERT_EQ(outcome.urls.size(), 1);
      EXPECT_EQ(outcome.urls.first().toString(), *c.url);
    } else if (c.copyOf) {
      ASSERT_EQ(outcome.urls.size(), 1);
      const QString copy = outcome.urls.first().toLocalFile();
      EXPECT_EQ(QFileInfo(copy).absolutePath(),
                QFileInfo(DropResolve::dropFolder()).absoluteFilePath());
      static const QRegularExpression name(QStringLiteral(
          "^qor-drop-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
      EXPECT_TRUE(name.match(QFileInfo(copy).completeBaseName()).hasMatch()) << copy.toStdString();
      EXPECT_EQ(QFileInfo(copy).suffix(), QFileInfo(*c.copyOf).suffix());
      QFile copied(copy), original(*c.copyOf);
      ASSERT_TRUE(copied.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
      EXPECT_EQ(copied.readAll(), original.readAll());
    } else {
      EXPECT_TRUE(outcome.urls.isEmpty());
    }
    EXPECT_EQ(outcome.failed, 1 - outcome.urls.size());
  }
}

TEST_F(DropResolveTest, AFailingItemLeavesNoGap) {
  auto gauge = std::make_shared<Gauge>();
  auto broken = std::make_shared<FakeDropItem>();
  broken->fileItem = true;  // its load fails and it has no media
  const DropResolve::Outcome outcome =
      resolve({FakeDropItem::file(QStringLiteral("/m/a.mov"), gauge, 60), broken,
               FakeDropItem::file(QStringLiteral("/m/c.wav"), gauge)});
  EXPECT_EQ(outcome.urls, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/m/a.mov")),
                                       QUrl::fromLocalFile(QStringLiteral("/m/c.wav"))}));
  EXPECT_EQ(outcome.failed, 1);
}

TEST_F(DropResolveTest, DropFolderIsPrivate) {
  const QFileInfo folder(DropResolve::dropFolder());
  EXPECT_TRUE(folder.isDir());
  EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
            QFile::Permissions());
}

TEST_F(DropResolveTest, ADesktopDropBecomesFileItemsThenItsData) {
  const QString movie = makeFile(QStringLiteral("trip.mov"));
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(movie), QUrl(QStringLiteral("https://example.org/cat.png"))});
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  mime.setImageData(picture);
  const DropItemProviders providers = dropItemProviders(mime);
  ASSERT_EQ(providers.size(), 2);
  EXPECT_TRUE(providers.at(0)->hasFileURLItem());
  EXPECT_FALSE(providers.at(1)->hasFileURLItem());
  EXPECT_TRUE(providers.at(1)->registeredTypes().contains(QStringLiteral("image/png")));

  const DropResolve::Outcome outcome = resolve(providers);
  ASSERT_EQ(outcome.urls.size(), 2);
  EXPECT_EQ(outcome.urls.at(0), QUrl::fromLocalFile(movie));
  const QImage copied(outcome.urls.at(1).toLocalFile());
  EXPECT_EQ(copied.size(), QSize(4, 4));
  EXPECT_EQ(copied.pixelColor(1, 1), QColor(Qt::red));

  // A web link alone gives an item that resolves to nothing.
  QMimeData link;
  link.setUrls({QUrl(QStringLiteral("https://example.org/page"))});
  const DropResolve::Outcome linkOnly = resolve(dropItemProviders(link));
  EXPECT_TRUE(linkOnly.urls.isEmpty());
  EXPECT_EQ(linkOnly.failed, 1);
}

}  // namespace
