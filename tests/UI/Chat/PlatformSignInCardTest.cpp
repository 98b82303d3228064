// Platform sign-in in the chat column, end to end: a request brings the card
// up, its "Sign in to <platform>" opens the system's chromium on a loopback
// "platform" whose sign-in form sets the session cookie when posted; the
// form is filled and sent over the DevTools pipe. The session lands in
// "<platform>.txt" (Netscape format, 0600, its folder 0700), the window
// closes, the request answers true and the next fetch hands the file to
// yt-dlp (a stand-in script). Closing the window, "Not now" and the time
// limit (scaled) answer false; a browser that cannot start answers false
// and says why. The window is a real one when the tests have a display
// ($DISPLAY), else chromium's own headless mode; tests that need chromium
// skip when it is not installed.

#include "ChatFixture.h"

#include "Design/QorButton.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Links/LinkFetch.h"
#include "Engine/Links/PlatformSignIn.h"
#include "support/StandInBackend.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/PlatformSignInCard.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Chat/VoiceConsentCard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QJsonArray>
#include <QLabel>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using AudioGenFixtures::Running;
using namespace std::chrono_literals;

const QByteArray kForm =
    "<!doctype html><title>Sign in</title><form method=post action=/login>"
    "<input name=user id=user><button id=go>Sign in</button></form>";

// The user the sign-in window judges the process by: CI runs the suite as
// root, where the window is refused (tested below).
constexpr qint64 kUser = 1000;

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

struct SignInColumn : ChatFixture {
  StandInBackend platformSite;
  QTemporaryDir cookies{TestSupport::sandboxRoot() + "/cookies-XXXXXX"};
  QTemporaryDir profiles{TestSupport::sandboxRoot() + "/profiles-XXXXXX"};
  std::unique_ptr<PlatformSignIn> signIn;
  std::unique_ptr<SuggestionEngine> ideas;
  std::unique_ptr<ChatColumn> column;
  QStringList whispers;
  VideoPlatform platform;

  void SetUp() override {
    ChatFixture::SetUp();
    platformSite.setHandler("/login", [](const StandInBackend::Request& r) {
      if (r.method == "POST")
        return StandInBackend::Reply::text(200, "<!doctype html><p>Welcome back</p>")
            .withHeader("Content-Type", "text/html")
            .withHeader("Set-Cookie", "SID=secret-session-value; Path=/; HttpOnly")
            .withHeader("Set-Cookie", "PREF=dark; Path=/; Max-Age=86400");
      return StandInBackend::Reply::text(200, kForm)
          .withHeader("Content-Type", "text/html")
          .withHeader("Set-Cookie", "VISITOR=1; Path=/");
    });
    platform = {
        "youtube", "YouTube",
        VideoPlatform::SignIn{QUrl(platformSite.url().toString() + "/login"), "127.0.0.1", "SID"}};
    signIn = std::make_unique<PlatformSignIn>(hub, cookies.path());
    Web::SignInWindowOptions options;
    options.profileFolder = profiles.path();
    options.headless = qEnvironmentVariableIsEmpty("DISPLAY");
    options.pollMs = 100;
    options.effectiveUser = kUser;
    signIn->setWindowOptions(options);
    PlatformSignIn::setShared(signIn.get());
    hub.addObserver(PlatformSignIn::kWhisperTopic,
                    [this](const QVariant& p) { whispers << p.toString(); });
    ideas = std::make_unique<SuggestionEngine>(store, hub);
    ChatColumn::Services services{*session, *ui, store, hub, *ideas, stores, [] { return true; },
                                  nullptr};
    column = std::make_unique<ChatColumn>(services);
    column->resize(340, 880);
    column->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(column.get()));
  }
  void TearDown() override {
    column.reset();
    ideas.reset();
    PlatformSignIn::setShared(nullptr);
    signIn.reset();
    ChatFixture::TearDown();
  }
  PlatformSignInCard& card() const { return *column->platformSignInCard(); }
  bool shown() const { return card().isVisibleTo(column.get()); }
  bool settled(bool in) const {
    return TestSupport::waitUntil([&] {
      const bool fading = card().graphicsEffect()->isEnabled();
      return in ? shown() && !fading && card().height() > 0 : !shown();
    });
  }
  static bool haveChromium() { return !Web::DevToolsBrowser::findWindowProgram().isEmpty(); }
  bool profilesEmpty() const {
    return QDir(profiles.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
  }

  // The sign-in page's target once the window shows it.
  QString pageTarget() {
    QString id;
    TestSupport::waitUntil([&] {
      if (!signIn->window()) return true;
      const Web::DevToolsReply r =
          QCoro::waitFor(signIn->window()->browser().call("Target.getTargets", {}, {}, 5000));
      for (const QJsonValue& t : r.result.value("targetInfos").toArray())
        if (t["type"].toString() == "page" && t["url"].toString().endsWith("/login"))
          id = t["targetId"].toString();
      return !id.isEmpty();
    });
    return id;
  }

  // Fills the form in the window's page and sends it, over the pipe. An
  // evaluation that meets the page still loading (its first document going)
  // is made again.
  void submitForm(const QString& target) {
    Web::DevToolsBrowser& browser = signIn->window()->browser();
    const Web::DevToolsReply attached = QCoro::waitFor(
        browser.call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}));
    ASSERT_TRUE(attached.ok()) << attached.error.toStdString();
    const QString session = attached.result.value("sessionId").toString();
    const QString fill = QStringLiteral(
        "new Promise(done => { const go = () => { const f = document.querySelector('form');"
        " if (!f) return setTimeout(go, 20); document.getElementById('user').value = 'ada';"
        " setTimeout(() => f.submit(), 0); done(true); }; go(); })");
    Web::DevToolsReply sent;
    EXPECT_TRUE(TestSupport::waitUntil([&] {
      sent = QCoro::waitFor(browser.call(
          "Runtime.evaluate", {{"expression", fill}, {"awaitPromise", true}}, session, 15000));
      return sent.ok() || !browser.isRunning();
    })) << sent.error.toStdString();
    ASSERT_TRUE(sent.ok()) << sent.error.toStdString();
  }
};

TEST_F(SignInColumn, SigningInInTheWindowKeepsTheSessionAndTheNextFetchUsesIt) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed (scripts/packages.txt has it)";
  EXPECT_FALSE(shown()) << "empty while nothing is asked";
  Running<bool> asked(signIn->request(platform, QUrl("https://youtu.be/abcdefghijk"), 240s));
  ASSERT_TRUE(settled(true));
  EXPECT_EQ(card().signInButton()->text(), "Sign in to YouTube");
  EXPECT_EQ(card().linkLine()->text(), "https://youtu.be/abcdefghijk");
  // Below the consent card, above the composer.
  EXPECT_LE(column->consentCard()->geometry().bottom(), card().geometry().top());
  EXPECT_LE(card().geometry().bottom(), column->composer()->geometry().top());

  QTest::mouseClick(card().signInButton(), Qt::LeftButton);
  ASSERT_TRUE(signIn->isWindowOpen()) << whispers.join('\n').toStdString();
  EXPECT_FALSE(card().signInButton()->isEnabled()) << "one window at a time";
  EXPECT_TRUE(card().waitingLine()->isVisibleTo(&card()));
  const QStringList made = QDir(profiles.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(modeOf(profiles.filePath(made.first())), mode_t(0700)) << "a profile of its own";
  const QString page = pageTarget();
  ASSERT_FALSE(page.isEmpty());
  submitForm(page);

  ASSERT_TRUE(asked.wait());
  EXPECT_EQ(asked.out.value, true);
  EXPECT_EQ(signIn->window(), nullptr) << "the window closes";
  EXPECT_TRUE(settled(false));
  const QString file = cookies.filePath("youtube.txt");
  EXPECT_EQ(modeOf(file), mode_t(0600));
  EXPECT_EQ(modeOf(cookies.path()), mode_t(0700));
  QFile read(file);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = read.readAll().split('\n');
  EXPECT_EQ(lines.first(), "# Netscape HTTP Cookie File");
  EXPECT_TRUE(lines.contains("#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tSID\tsecret-session-value"))
      << QByteArray(lines.join('\n')).toStdString();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const QByteArray& l) { return l.endsWith("\tPREF\tdark"); }));
  EXPECT_EQ(signIn->signedIn(), QSet<QString>{"youtube"});
  // No value reaches the chat.
  for (const QString& w : whispers) EXPECT_FALSE(w.contains("secret-session-value"));
  EXPECT_TRUE(TestSupport::waitUntil([&] { return profilesEmpty(); }))
      << "the profile is removed after the capture";

  // The next fetch of a YouTube link passes a copy of the file to yt-dlp,
  // which may rewrite it; the kept file stays as it was.
  read.seek(0);
  const QByteArray kept = read.readAll();
  const QString folder = TestSupport::sandboxRoot() + "/signin-ytdlp";
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile script(folder + "/yt-dlp");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + folder + "/args'\nprintf v > '" + folder +
                "/ref.mp4'\nprintf 'NA\\n" + folder + "/ref.mp4\\n'\n")
                   .toUtf8());
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  LinkFetch::Options options;
  options.program = script.fileName();
  options.folder = folder;
  options.allowPrivate = [](const QUrl&) { return true; };
  Running<LinkFetch::Fetch> fetching(LinkFetch::fetchReference(
      QUrl("https://www.youtube.com/watch?v=abcdefghijk"), 180, {}, std::move(options)));
  ASSERT_TRUE(fetching.wait());
  ASSERT_TRUE(fetching.out.value && fetching.out.value->ok())
      << (fetching.out.value ? fetching.out.value->error().message.toStdString() : "");
  QFile args(folder + "/args");
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  const QStringList given = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
  const qsizetype at = given.indexOf("--cookies");
  ASSERT_GE(at, 0) << given.join(' ').toStdString();
  const QString copy = given.value(at + 1);
  EXPECT_NE(copy, file);
  EXPECT_FALSE(QFileInfo::exists(copy)) << "the copy goes with the fetch";
  QFile after(file);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), kept);
}

TEST_F(SignInColumn, ClosingTheWindowOrTheTimeLimitAnswersFalse) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed (scripts/packages.txt has it)";
  {
    SCOPED_TRACE("the user closes the window");
    Running<bool> asked(signIn->request(platform, QUrl("https://youtu.be/abcdefghijk"), 240s));
    ASSERT_TRUE(settled(true));
    QTest::mouseClick(card().signInButton(), Qt::LeftButton);
    ASSERT_TRUE(signIn->isWindowOpen());
    const QString page = pageTarget();
    ASSERT_FALSE(page.isEmpty());
    // What the window's close button does: its page target goes.
    signIn->window()->browser().send("Target.closeTarget", {{"targetId", page}});
    ASSERT_TRUE(asked.wait());
    EXPECT_EQ(asked.out.value, false);
    EXPECT_EQ(signIn->window(), nullptr);
    EXPECT_TRUE(settled(false));
  }
  {
    SCOPED_TRACE("240 s pass (scaled to 2.4 s) with the window open");
    signIn->setTimeScale(0.01);
    Running<bool> asked(signIn->request(platform, QUrl("https://youtu.be/abcdefghijk"), 240s));
    ASSERT_TRUE(settled(true));
    QTest::mouseClick(card().signInButton(), Qt::LeftButton);
    ASSERT_TRUE(signIn->isWindowOpen());
    const qint64 pid = signIn->window()->browser().processId();
    ASSERT_TRUE(asked.wait());
    EXPECT_EQ(asked.out.value, false);
    EXPECT_EQ(signIn->window(), nullptr) << "the window closes at the time limit";
    EXPECT_TRUE(settled(false));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }));
  }
  EXPECT_TRUE(signIn->signedIn().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(cookies.filePath("youtube.txt")));
  EXPECT_TRUE(TestSupport::waitUntil([&] { return profilesEmpty(); }));
}

TEST_F(SignInColumn, NotNowTheTimeLimitAndAMissingBrowserAnswerFalse) {
  {
    SCOPED_TRACE("Not now");
    Running<bool> asked(signIn->request(platform, QUrl("https://youtu.be/abcdefghijk"), 240s));
    ASSERT_TRUE(settled(true));
    // A second request while one waits answers false at once.
    Running<bool> busy(signIn->request(platform, QUrl("https://youtu.be/other"), 240s));
    ASSERT_TRUE(busy.wait());
    EXPECT_EQ(busy.out.value, false);
    QTest::mouseClick(card().notNowButton(), Qt::LeftButton);
    ASSERT_TRUE(asked.wait());
    EXPECT_EQ(asked.out.value, false);
    EXPECT_TRUE(settled(false));
  }
  {
    SCOPED_TRACE("240 s without an answer (scaled to 0.24 s)");
    signIn->setTimeScale(0.001);
    Running<bool> asked(signIn->request(platform, QUrl("https://youtu.be/abcdefghijk"), 240s));
    ASSERT_TRUE(asked.wait());
    EXPECT_EQ(asked.out.value, false);
    EXPECT_FALSE(signIn->asking());
    signIn->setTimeScale(1);
  }
  {
    SCOPED_TRACE("no browser to start");
    Web::SignInWindowOptions options;
    options.program = TestSupport::sandboxRoot() + "/no-such-chromium";
    options.profileFolder = profiles.path();
    options.effectiveUser = kUser;
    signIn->setWindowOptions(options);
    Running<bool> asked(signIn->request(platform, QUrl("https://youtu.be/abcdefghijk"), 240s));
    ASSERT_TRUE(settled(true));
    QTest::mouseClick(card().signInButton(), Qt::LeftButton);
    ASSERT_TRUE(asked.wait());
    EXPECT_EQ(asked.out.value, false);
    ASSERT_EQ(whispers.size(), 1);
    EXPECT_TRUE(whispers.first().startsWith("Couldn't open the sign-in window for YouTube: "));
    EXPECT_TRUE(whispers.first().contains("chromium package")) << whispers.first().toStdString();
    EXPECT_TRUE(profilesEmpty());
  }
  {
    SCOPED_TRACE("as root");
    whispers.clear();
    Web::SignInWindowOptions options;
    options.profileFolder = profiles.path();
    options.effectiveUser = 0;
    signIn->setWindowOptions(options);
    Running<bool> asked(signIn->request(platform, QUrl("https://youtu.be/abcdefghijk"), 240s));
    ASSERT_TRUE(settled(true));
    QTest::mouseClick(card().signInButton(), Qt::LeftButton);
    ASSERT_TRUE(asked.wait());
    EXPECT_EQ(asked.out.value, false);
    EXPECT_EQ(whispers, QStringList{"Couldn't open the sign-in window for YouTube: qor is running "
                                    "as root, where the browser would show the open web without "
                                    "its sandbox; start qor as your own user to sign in."});
    EXPECT_TRUE(profilesEmpty());
  }
  // A browser that ends at once (no display, say), and one that closes its
  // end of the pipe: the first write to it must not end this process.
  const QString closesPipe = TestSupport::sandboxRoot() + "/closes-its-pipe";
  {
    QFile script(closesPipe);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec 3<&-\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  for (const QString& program : {QString("/bin/false"), closesPipe}) {
    SCOPED_TRACE(program.toStdString());
    whispers.clear();
    Web::SignInWindowOptions options;
    options.program = program;
    options.profileFolder = profiles.path();
    options.effectiveUser = kUser;
    signIn->setWindowOptions(options);
    Running<bool> asked(signIn->request(platform, QUrl("https://youtu.be/abcdefghijk"), 240s));
    ASSERT_TRUE(settled(true));
    QTest::mouseClick(card().signInButton(), Qt::LeftButton);
    ASSERT_TRUE(asked.wait());
    EXPECT_EQ(asked.out.value, false);
    EXPECT_EQ(whispers, QStringList{"Couldn't open the sign-in window for YouTube: the browser "
                                    "ended before it showed the page."});
    EXPECT_TRUE(TestSupport::waitUntil([&] { return profilesEmpty(); }));
  }
  // A platform without in-app sign-in is never asked about.
  VideoPlatform vimeo{"vimeo", "Vimeo", std::nullopt};
  Running<bool> none(signIn->request(vimeo, QUrl("https://vimeo.com/1"), 240s));
  ASSERT_TRUE(none.wait());
  EXPECT_EQ(none.out.value, false);
  EXPECT_FALSE(shown());
}

}  // namespace
