// Fetching references from links: the host table the chat shares, the
// yt-dlp run through a fake program named by the setting (its argument list,
// its failures, the private-address refusal before it starts, its time limit
// and cancel).

#include "Engine/Links/LinkFetch.h"
#include "Platform/AppPaths.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <variant>

#include <signal.h>

namespace {

using namespace std::chrono_literals;
using LinkFetch::Fetched;
using LinkFetch::FetchError;
using LinkFetch::Section;

// A fake yt-dlp in its own folder: it records its arguments (one a line)
// and its process id, then runs `body`.
class FakeYtDlp {
 public:
  explicit FakeYtDlp(const QString& body) {
    static int serial = 0;
    dir_ = QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("fake-ytdlp-%1").arg(++serial));
    QDir().mkpath(dir_);
    QDir().mkpath(folder());
    QFile script(program());
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    QString text = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '") + file("args") +
                   QStringLiteral("'\necho $$ > '") + file("pid") + QStringLiteral("'\n") + body +
                   QStringLiteral("\n");
    text.replace(QStringLiteral("@DIR@"), dir_);
    script.write(text.toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    UserDefaults::standard().setString(LinkFetch::kProgramSetting, program());
  }
  ~FakeYtDlp() { UserDefaults::standard().remove(LinkFetch::kProgramSetting); }

  QString program() const { return file("yt-dlp"); }
  QString folder() const { return file("references"); }
  QString file(const char* name) const { return QDir(dir_).filePath(QString::fromLatin1(name)); }
  bool launched() const { return QFileInfo::exists(file("args")); }
  QStringList arguments() const {
    QFile f(file("args"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  qint64 pid() const {
    QFile f(file("pid"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
  }

 private:
  QString dir_;
};

// Saves a small file and prints the duration and its path, as yt-dlp's
// two --print lines do.
const QString kSaves =
    QStringLiteral("printf 'video bytes' > '@DIR@/ref.mp4'\nprintf '612.5\\n@DIR@/ref.mp4\\n'");
const QString kHangs = QStringLiteral("exec sleep 600");

LinkFetch::Options optionsFor(const FakeYtDlp& fake, bool allowPrivate = true) {
  LinkFetch::Options options;
  options.folder = fake.folder();
  if (allowPrivate) options.allowPrivate = [](const QUrl&) { return true; };
  return options;
}

using Outcome = std::variant<Fetched, FetchError>;

// Runs the event loop until the fetch ends.
Outcome await(QCoro::Task<LinkFetch::Fetch> task) {
  std::optional<Outcome> outcome;
  auto runner = [&]() -> QCoro::Task<> {
    LinkFetch::Fetch got = co_await std::move(task);
    if (got)
      outcome.emplace(got.take());
    else
      outcome.emplace(got.error());
  };
  auto running = runner();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return outcome.has_value(); }));
  return outcome ? *outcome : Outcome(FetchError(QStringLiteral("the fetch did not end")));
}

void writeCookieFile(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("# Netscape HTTP Cookie File\n");
}

bool gone(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

const QString kFormat = QStringLiteral(
    "bv*[height<=1080][ext=mp4]+ba[ext=m4a]/b[height<=1080][ext=mp4]/"
    "bv*[height<=1080]+ba/b[height<=1080]");

QStringList expectedArguments(const QString& folder, const QString& from, const QString& to,
                              const QString& url) {
  return {"--ignore-config",
          "--no-playlist",
          "--no-progress",
          "-f",
          kFormat,
          "--merge-output-format",
          "mp4",
          "--download-sections",
          "*" + from + "-" + to,
          "-o",
          folder + "/%(extractor)s-%(id)s-" + from + "-" + to + ".%(ext)s",
          "--print",
          "after_move:duration",
          "--print",
          "after_move:filepath",
          "--",
          url};
}

TEST(LinkFetch, APlatformLinkRunsYtDlpWithItsArgumentListExactly) {
  const QString link = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
  {
    SCOPED_TRACE("no section: the first 180 seconds, into the caller's folder");
    FakeYtDlp fake(kSaves);
    const Outcome got = await(LinkFetch::fetchReference(QUrl(link), 180, {}, optionsFor(fake)));
    ASSERT_TRUE(std::holds_alternative<Fetched>(got))
        << std::get<FetchError>(got).message.toStdString();
    EXPECT_EQ(fake.arguments(), expectedArguments(fake.folder(), "0", "180", link));
    const Fetched& fetched = std::get<Fetched>(got);
    EXPECT_EQ(fetched.url, QUrl::fromLocalFile(fake.file("ref.mp4")));
    EXPECT_EQ(fetched.fullDuration, 612.5);
    EXPECT_TRUE(fetched.sectioned);
    EXPECT_EQ(fetched.section, (Section{0, 180}));
  }
  {
    SCOPED_TRACE("a section, into <data>/references");
    FakeYtDlp fake(kSaves);
    LinkFetch::Options options = optionsFor(fake);
    options.folder.clear();
    const Outcome got =
        await(LinkFetch::fetchReference(QUrl(link), 180, Section{12.5, 30}, std::move(options)));
    ASSERT_TRUE(std::holds_alternative<Fetched>(got))
        << std::get<FetchError>(got).message.toStdString();
    EXPECT_EQ(fake.arguments(),
              expectedArguments(AppPaths::dataFolder("references"), "12.5", "30", link));
    EXPECT_EQ(std::get<Fetched>(got).section, (Section{12.5, 30}));
  }
  {
    SCOPED_TRACE("a short video is whole");
    FakeYtDlp fake(QStringLiteral("printf 'v' > '@DIR@/ref.mp4'\nprintf 'NA\\n@DIR@/ref.mp4\\n'"));
    const Outcome got = await(LinkFetch::fetchReference(QUrl(link), 180, {}, optionsFor(fake)));
    ASSERT_TRUE(std::holds_alternative<Fetched>(got))
        << std::get<FetchError>(got).message.toStdString();
    EXPECT_EQ(std::get<Fetched>(got).fullDuration, std::nullopt);
    EXPECT_FALSE(std::get<Fetched>(got).sectioned);
  }
}

TEST(LinkFetch, ALinkThatLooksLikeAnOptionComesAfterTheDoubleDash) {
  const QStringList arguments = LinkFetch::ytDlpArguments("--exec=rm -rf ~", 180, {}, "/refs");
  ASSERT_GE(arguments.size(), 2);
  EXPECT_EQ(arguments.last(), "--exec=rm -rf ~");
  EXPECT_EQ(arguments[arguments.size() - 2], "--");
  EXPECT_EQ(arguments.count("--"), 1);
}

TEST(LinkFetch, ThePlatformsCookieFileGoesToYtDlpOnceTheUserSignedIn) {
  const QString link = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
  FakeYtDlp fake(kSaves);
  LinkFetch::Options options = optionsFor(fake);
  options.cookiesFolder = fake.file("cookies");
  QDir().mkpath(options.cookiesFolder);
  const QString cookies = options.cookiesFolder + "/youtube.txt";
  struct Case {
    const char* name;
    QString link;
    bool file;
    bool signedIn;
  };
  const Case cases[] = {{"not signed in", link, false, false},
                        {"signed in", link, true, true},
                        {"signed in elsewhere only", "https://vimeo.com/76979871", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file) writeCookieFile(cookies);
    const Outcome got = await(LinkFetch::fetchReference(QUrl(c.link), 180, {}, options));
    ASSERT_TRUE(std::holds_alternative<Fetched>(got))
        << std::get<FetchError>(got).message.toStdString();
    QStringList expected = expectedArguments(fake.folder(), "0", "180", c.link);
    QStringList given = fake.arguments();
    if (c.signedIn) {
      const qsizetype beforeDashes = expected.size() - 2;
      expected.insert(beforeDashes, "(the fetch's copy)");
      expected.insert(beforeDashes, "--cookies");
      // yt-dlp gets a private copy of the file, gone once the fetch ended.
      const qsizetype at = given.indexOf("--cookies") + 1;
      ASSERT_GT(at, 0);
      const QFileInfo copy(given.value(at));
      EXPECT_EQ(copy.absolutePath(), AppPaths::privateTemporaryFolder());
      EXPECT_TRUE(copy.fileName().startsWith("fetch-cookies-")) << copy.fileName().toStdString();
      EXPECT_FALSE(copy.exists());
      given[at] = "(the fetch's copy)";
    }
    EXPECT_EQ(given, expected);
  }
}

// yt-dlp saves the cookie file it was given when it ends, truncating it
// first: two fetches of one platform at once (or a kill in that save) would
// leave the user's file short. Each fetch hands yt-dlp a copy of its own;
// the user's file stays byte for byte as the sign-in wrote it, and no copy
// outlives its fetch, whether yt-dlp succeeds or fails.
TEST(LinkFetch, YtDlpRewritesOnlyItsOwnCopyOfTheCookieFile) {
  const QString body =
      QStringLiteral(
          "c=''; prev=''\n"
          "for a in \"$@\"; do [ \"$prev\" = --cookies ] && c=\"$a\"; prev=\"$a\"; done\n"
          "[ -n \"$c\" ] || exit 3\n"
          "printf '%s\\n' \"$c\" >> '@DIR@/copies'\n"
          "cat \"$c\" > \"@DIR@/seen-$$\"\n"
          ": > \"$c\"\n"
          "sleep 0.2\n"
          "printf '# Netscape HTTP Cookie File\\n# rewritten on exit\\n' > \"$c\"\n"
          "case \"$*\" in *fails*) echo 'ERROR: boom' >&2; exit 1;; esac\n") +
      kSaves;
  FakeYtDlp fake(body);
  LinkFetch::Options options = optionsFor(fake);
  options.cookiesFolder = fake.file("cookies");
  ASSERT_TRUE(QDir().mkpath(options.cookiesFolder));
  const QString cookies = options.cookiesFolder + "/youtube.txt";
  const QByteArray kept =
      "# Netscape HTTP Cookie File\n#HttpOnly_.youtube.com\tTRUE\t/\tTRUE\t0\tSID\tsecret\n";
  {
    QFile f(cookies);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kept);
  }

  auto first = LinkFetch::fetchReference(QUrl("https://www.youtube.com/watch?v=abcdefghijk"), 180,
                                         {}, options);
  auto second = LinkFetch::fetchReference(QUrl("https://www.youtube.com/watch?v=failsfailsx"), 180,
                                          {}, options);
  const Outcome one = await(std::move(first));
  const Outcome two = await(std::move(second));
  EXPECT_TRUE(std::holds_alternative<Fetched>(one))
      << std::get<FetchError>(one).message.toStdString();
  ASSERT_TRUE(std::holds_alternative<FetchError>(two));

  QFile after(cookies);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), kept);
  QFile list(fake.file("copies"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  const QStringList copies = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(copies.size(), 2);
  EXPECT_NE(copies[0], copies[1]);
  for (const QString& copy : copies) {
    SCOPED_TRACE(copy.toStdString());
    EXPECT_NE(copy, cookies);
    EXPECT_FALSE(QFileInfo::exists(copy));
  }
  const QStringList seen = QDir(fake.file("")).entryList({"seen-*"}, QDir::Files);
  ASSERT_EQ(seen.size(), 2);
  for (const QString& name : seen) {
    QFile f(fake.file(name.toUtf8().constData()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kept) << "yt-dlp read the whole session";
  }
}

TEST(LinkFetch, YtDlpFailuresBecomeFetchErrors) {
  struct Case {
    const char* name;
    QString body;
    bool needsSignIn;
    QString inMessage;
  };
  const Case cases[] = {
      {"sign-in wording",
       "echo 'WARNING: unrelated' >&2\n"
       "echo \"ERROR: [youtube] abcdefghijk: Sign in to confirm your age. This video may be "
       "inappropriate for some users.\" >&2\nexit 1",
       true, "Sign in to confirm your age."},
      {"login required",
       "echo 'ERROR: [instagram] C1: Requested content is not available, rate-limit reached or "
       "login required. Use --cookies' >&2\nexit 1",
       true, "login required"},
      {"the site's own failure",
       "echo 'ERROR: [youtube] abcdefghijk: Video unavailable' >&2\nexit 1", false,
       "Couldn't download that video: [youtube] abcdefghijk: Video unavailable."},
      {"a silent failure", "exit 7", false, "status 7"},
      {"success without a file", "printf '10\\n@DIR@/missing.mp4\\n'", false, "no video file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeYtDlp fake(c.body);
    const Outcome got = await(
        LinkFetch::fetchReference(QUrl("https://youtu.be/abcdefghijk"), 180, {}, optionsFor(fake)));
    ASSERT_TRUE(std::holds_alternative<FetchError>(got));
    const FetchError& error = std::get<FetchError>(got);
    EXPECT_EQ(error.needsSignIn, c.needsSignIn);
    EXPECT_TRUE(error.message.contains(c.inMessage)) << error.message.toStdString();
  }
  {
    SCOPED_TRACE("no program");
    FakeYtDlp fake(kSaves);
    UserDefaults::standard().setString(LinkFetch::kProgramSetting, fake.file("absent"));
    const Outcome got = await(
        LinkFetch::fetchReference(QUrl("https://youtu.be/abcdefghijk"), 180, {}, optionsFor(fake)));
    ASSERT_TRUE(std::holds_alternative<FetchError>(got));
    EXPECT_TRUE(std::get<FetchError>(got).message.contains("yt-dlp package"));
  }
}

TEST(LinkFetch, PrivateAddressesAreRefusedBeforeYtDlpStarts) {
  for (const char* link :
       {"https://127.0.0.1/watch?v=abcdefghijk", "https://169.254.169.254/latest/meta-data",
        "http://10.0.0.7/v/1", "http://[::1]:8080/x", "http://192.168.1.1/x"}) {
    SCOPED_TRACE(link);
    FakeYtDlp fake(kSaves);
    const Outcome got =
        await(LinkFetch::fetchWithYtDlp(QUrl(link), 180, {}, optionsFor(fake, false)));
    ASSERT_TRUE(std::holds_alternative<FetchError>(got));
    EXPECT_TRUE(std::get<FetchError>(got).message.contains("private network"))
        << std::get<FetchError>(got).message.toStdString();
    EXPECT_FALSE(fake.launched());
  }
  {
    SCOPED_TRACE("a direct link takes the plain download, which refuses it too");
    FakeYtDlp fake(kSaves);
    const Outcome got = await(LinkFetch::fetchReference(QUrl("http://127.0.0.1:1/clip.mp4"), 180,
                                                        {}, optionsFor(fake, false)));
    ASSERT_TRUE(std::holds_alternative<FetchError>(got));
    EXPECT_TRUE(std::get<FetchError>(got).message.contains("private network"));
    EXPECT_FALSE(fake.launched());
  }
}

TEST(LinkFetch, AHungYtDlpIsKilledAtItsLimitOrByACancel) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "past its time limit");
    FakeYtDlp fake(kHangs);
    LinkFetch::Options options = optionsFor(fake);
    options.timeLimit = cancel ? std::chrono::milliseconds(TestSupport::hangGuardMs()) : 1s;
    CancelFlag flag = options.cancel;
    QTimer poll;
    if (cancel) {
      QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (fake.pid() > 0) flag.cancel();
      });
      poll.start(20);
    }
    const Outcome got = await(
        LinkFetch::fetchReference(QUrl("https://vimeo.com/123456"), 180, {}, std::move(options)));
    ASSERT_TRUE(std::holds_alternative<FetchError>(got));
    EXPECT_TRUE(std::get<FetchError>(got).message.contains(
        cancel ? "The download was stopped" : "did not finish within 1 second,"))
        << std::get<FetchError>(got).message.toStdString();
    EXPECT_TRUE(gone(fake.pid()));
  }
}

TEST(LinkFetch, AFetchRunsWhileQtsGlobalPoolIsBusy) {
  // yt-dlp blocks its thread for minutes: a fetch must not wait for, nor
  // hold, a thread of the pool the rest of the app shares.
  QThreadPool& global = *QThreadPool::globalInstance();
  const int threads = global.maxThreadCount();
  global.setMaxThreadCount(1);
  QSemaphore release;
  QFuture<void> busy = QtConcurrent::run(&global, [&release] { release.acquire(); });
  FakeYtDlp fake(kSaves);
  const Outcome got = await(LinkFetch::fetchReference(
      QUrl("https://www.youtube.com/watch?v=abcdefghijk"), 180, {}, optionsFor(fake)));
  release.release();
  busy.waitForFinished();
  global.setMaxThreadCount(threads);
  ASSERT_TRUE(std::holds_alternative<Fetched>(got))
      << std::get<FetchError>(got).message.toStdString();
  EXPECT_TRUE(fake.launched());
}

// A post is a link whose id has its platform's form: a link cut short
// while it is typed, or left without its id, is not one.
TEST(LinkFetch, OneHostTableServesPostsAndYouTubeIDs) {
  struct Case {
    const char* link;
    const char* platform;
    std::optional<QString> youTubeID;
  };
  const Case cases[] = {
      // YouTube: every form, and ids of exactly 11 characters.
      {"https://youtu.be/abcdefghijk?t=3", "youtube", "abcdefghijk"},
      {"https://youtu.be/dQw4w9WgXcQ", "youtube", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch?feature=share&v=abcdefghijk", "youtube", "abcdefghijk"},
      {"https://m.youtube.com/shorts/abc_def-123", "youtube", "abc_def-123"},
      {"https://youtube.com/live/abcdefghijk", "youtube", "abcdefghijk"},
      {"https://music.youtube.com/watch?v=abcdefghijk", "youtube", "abcdefghijk"},
      {"https://www.youtube-nocookie.com/embed/abcdefghijk", "youtube", "abcdefghijk"},
      {"https://www.youtube.com/channel/UC123", "", std::nullopt},
      {"https://www.youtube.com/watch?list=PL1", "", std::nullopt},
      {"ftp://youtu.be/abcdefghijk", "", std::nullopt},
      {"https://notyoutube.com/watch?v=abcdefghijk", "", std::nullopt},
      // Empty ids, and ids cut short or running on.
      {"https://www.youtube.com/watch?v=", "", std::nullopt},
      {"https://www.youtube.com/watch?v", "", std::nullopt},
      {"https://youtu.be/", "", std::nullopt},
      {"https://youtu.be/d", "", std::nullopt},
      {"https://youtu.be/dQw4w9WgXc", "", std::nullopt},
      {"https://youtu.be/dQw4w9WgXcQQ", "", std::nullopt},
      {"https://www.youtube.com/watch?v=dQw4w9WgX", "", std::nullopt},
      {"https://www.youtube.com/shorts/", "", std::nullopt},
      {"https://youtu.be/dQw4w9WgXc!", "", std::nullopt},
      // TikTok: long video numbers, short links' codes.
      {"https://www.tiktok.com/@someone/video/7312345678901234567", "tiktok", std::nullopt},
      {"https://vm.tiktok.com/ZMabc123/", "tiktok", std::nullopt},
      {"https://www.tiktok.com/@someone/video/7", "", std::nullopt},
      {"https://www.tiktok.com/@someone/video/", "", std::nullopt},
      {"https://www.tiktok.com/@someone/video/73123456789O1234567", "", std::nullopt},
      {"https://vm.tiktok.com/Z/", "", std::nullopt},
      // Instagram shortcodes.
      {"https://www.instagram.com/reel/Cx1yZ9aBcDe/", "instagram", std::nullopt},
      {"https://www.instagram.com/p/", "", std::nullopt},
      {"https://www.instagram.com/reel/Cx", "", std::nullopt},
      // X and Vimeo count from 1.
      {"https://x.com/someone/status/17", "x", std::nullopt},
      {"https://twitter.com/someone/status/1790000000000000000", "x", std::nullopt},
      {"https://x.com/someone/status/", "", std::nullopt},
      {"https://x.com/someone/status/0", "", std::nullopt},
      {"https://vimeo.com/123456", "vimeo", std::nullopt},
      {"https://vimeo.com/76979871", "vimeo", std::nullopt},
      {"https://vimeo.com/", "", std::nullopt},
      {"https://vimeo.com/076979871", "", std::nullopt},
      {"https://vimeo.com/channels/staffpicks", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const QUrl url(QString::fromLatin1(c.link));
    EXPECT_EQ(LinkFetch::platformOf(url), QString::fromLatin1(c.platform));
    EXPECT_EQ(LinkFetch::isPlatformPost(url), *c.platform != 0);
    EXPECT_EQ(LinkFetch::youTubeID(url), c.youTubeID);
  }
}

}  // namespace
