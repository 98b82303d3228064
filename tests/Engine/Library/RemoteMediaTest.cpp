// Direct media links: the share-link rewrites, the failure sentences, the
// size floor, free names, the saved name's safety and the address guard,
// against a loopback server.

#include "Engine/Library/RemoteMedia.h"
#include "Platform/PublicHost.h"
#include "support/StandInBackend.h"

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using StandIn = StandInBackend;

TEST(RemoteMedia, ShareLinksBecomeDirectDownloads) {
  struct Case {
    const char* name;
    QString link;
    std::optional<QString> want;
  };
  const Case cases[] = {
      {"drive file view", "https://drive.google.com/file/d/ABC123/view?usp=sharing",
       "https://drive.google.com/uc?export=download&id=ABC123"},
      {"drive open id", "https://drive.google.com/open?id=XYZ",
       "https://drive.google.com/uc?export=download&id=XYZ"},
      {"drive without id", "https://drive.google.com/drive/folders",
       "https://drive.google.com/drive/folders"},
      {"drive d then view", "https://drive.google.com/file/d/view",
       "https://drive.google.com/file/d/view"},
      {"dropbox dl=0", "https://www.dropbox.com/s/k/clip.mov?dl=0&x=1",
       "https://www.dropbox.com/s/k/clip.mov?x=1&dl=1"},
      {"dropbox plain", "https://www.dropbox.com/s/k/clip.mov",
       "https://www.dropbox.com/s/k/clip.mov?dl=1"},
      {"any host unchanged", "  https://cdn.example.com/a.mp4\n", "https://cdn.example.com/a.mp4"},
      {"ftp refused", "ftp://example.com/a.mp4", std::nullopt},
      {"local path refused", "/home/ana/a.mp4", std::nullopt},
      {"no host", "https:///a.mp4", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = RemoteMedia::directURL(c.link);
    EXPECT_EQ(got.has_value(), c.want.has_value());
    if (got && c.want) {
      EXPECT_EQ(got->toString(), *c.want);
    }
  }
}

TEST(RemoteMedia, StatusAndPageTexts) {
  EXPECT_EQ(RemoteMedia::statusMessage(404, "x.org"),
            "That link is dead (404). Ask the user to check it, or to download the file and give "
            "you the path.");
  EXPECT_EQ(RemoteMedia::statusMessage(500, "x.org"),
            "The server returned 500 for that link. Ask the user to download the file and give "
            "you the path instead.");
  EXPECT_EQ(RemoteMedia::statusMessage(403, "x.org"),
            "That link needs a sign-in, so I can't fetch it. Ask the user to download the file "
            "and tell me where it landed.");
  EXPECT_TRUE(
      RemoteMedia::statusMessage(401, "drive.google.com").contains("\"Anyone with the link\""));
  EXPECT_TRUE(RemoteMedia::htmlMessage("www.dropbox.com").startsWith("That Dropbox link isn't"));
  EXPECT_TRUE(RemoteMedia::htmlMessage("x.org").startsWith("That link returned a web page"));
  EXPECT_TRUE(RemoteMedia::isHTML("Text/HTML; charset=utf-8"));
  EXPECT_TRUE(RemoteMedia::isHTML("application/xhtml+xml"));
  EXPECT_FALSE(RemoteMedia::isHTML("video/mp4"));
}

TEST(RemoteMedia, SavedNamesArePlainFileNames) {
  const QUrl uc("https://drive.google.com/uc?export=download&id=1");
  struct Case {
    const char* name;
    QString type;
    QUrl url;
    QString suggested;
    QString want;
  };
  const Case cases[] = {
      {"suggested wins", "video/mp4", uc, "Holiday.mov", "Holiday.mov"},
      {"Unknown ignored", "video/quicktime", QUrl("https://h/x/clip.mkv"), "Unknown", "clip.mkv"},
      {"uc gives download", "audio/x-wav; charset=binary", uc, "", "download.wav"},
      {"unknown type", "application/octet-stream", uc, "", "download.mp4"},
      {"separators", "video/mp4", uc, "a/b:c.mp4", "a-b-c.mp4"},
      {"climbing out", "video/mp4", uc, "../../.bashrc", "bashrc.mp4"},
      {"hidden", "image/png", uc, ".secret", "secret.png"},
      // A right-to-left override would show "clip\u202E4pm.exe" as "clipexe.mp4".
      {"bidi controls", "video/mp4", uc,
       QString::fromUtf8("clip\u202E4pm\u200F\u2066x\u2069\u061C\u200E\u202A.exe"), "clip4pmx.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RemoteMedia::filename(c.type, c.url, c.suggested), c.want);
  }
  EXPECT_EQ(RemoteMedia::suggestedName("attachment; filename=\"my clip.mov\""), "my clip.mov");
  EXPECT_EQ(RemoteMedia::suggestedName("inline"), "");
}

TEST(RemoteMedia, OnlyPublicAddressesPass) {
  for (const char* blocked :
       {"127.0.0.1", "127.8.8.8", "10.1.2.3", "172.16.0.1", "172.31.255.1", "192.168.1.1",
        "169.254.169.254", "0.0.0.0", "100.64.0.1", "::1", "fe80::1", "fc00::1", "fd12::1",
        "::ffff:127.0.0.1", "::ffff:192.168.0.1", "224.0.0.1", "::"})
    EXPECT_FALSE(PublicHost::isPublicAddress(QHostAddress(QString(blocked)))) << blocked;
  for (const char* open : {"93.184.216.34", "8.8.8.8", "172.32.0.1", "2606:4700::1111"})
    EXPECT_TRUE(PublicHost::isPublicAddress(QHostAddress(QString(open)))) << open;
}

class Download : public ::testing::Test {
 protected:
  RemoteMedia::Outcome fetch(const QString& path, bool allowLoopback = true) {
    RemoteMedia::Options options;
    options.folder = folder_.path();
    if (allowLoopback) options.allowPrivate = [](const QUrl&) { return true; };
    return QCoro::waitFor(RemoteMedia::download(server_.url().toString() + path, options));
  }
  QStringList saved() const {
    return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  static StandIn::Reply media(qint64 bytes, const QByteArray& type = "video/quicktime") {
    return StandIn::Reply::text(200, QByteArray(bytes, 'm')).withHeader("Content-Type", type);
  }

  StandIn server_;
  QTemporaryDir folder_;
};

TEST_F(Download, SavesUnderAFreeNameAndNeverOverwrites) {
  for (const char* name : {"clip.mov", "clip-2.mov"}) {
    QFile f(folder_.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
  }
  server_.enqueue("/v/clip.mov", media(1024));
  const auto got = fetch("/v/clip.mov");
  ASSERT_FALSE(got.error) << got.error->message.toStdString();
  EXPECT_EQ(QFileInfo(got.path).fileName(), "clip-3.mov");
  EXPECT_EQ(QFileInfo(got.path).size(), 1024);
  QFile mine(folder_.filePath("clip.mov"));
  ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
  EXPECT_EQ(mine.readAll(), "mine");
  EXPECT_EQ(saved(), (QStringList{"clip-2.mov", "clip-3.mov", "clip.mov"}));
  const auto request = server_.requests("/v/clip.mov").value(0);
  EXPECT_TRUE(request.header("User-Agent").contains("Linux"));
}

TEST_F(Download, RefusalsLeaveNothingBehind) {
  struct Case {
    const char* name;
    StandIn::Reply reply;
    QString startsWith;
  };
  const Case cases[] = {
      {"one byte short", media(1023), "That link returned an empty file."},
      {"dead", StandIn::Reply::text(404, "gone"), "That link is dead (404)."},
      {"sign-in", StandIn::Reply::text(403, "no"), "That link needs a sign-in"},
      {"server error", StandIn::Reply::text(502, "bad"), "The server returned 502 for that link."},
      {"web page",
       StandIn::Reply::text(200, QByteArray(4096, 'h'))
           .withHeader("Content-Type", "text/html; charset=utf-8"),
       "That link returned a web page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.enqueue("/f.mov", c.reply);
    const auto got = fetch("/f.mov");
    ASSERT_TRUE(got.error);
    EXPECT_TRUE(got.error->message.startsWith(c.startsWith)) << got.error->message.toStdString();
    EXPECT_TRUE(saved().isEmpty()) << saved().join(",").toStdString();
  }
  const auto bad = QCoro::waitFor(RemoteMedia::download("file:///etc/passwd"));
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->message,
            "That isn't a URL I can fetch — it needs to start with http:// or https://.");
}

TEST_F(Download, FollowsRedirectsAndTakesTheServersName) {
  server_.enqueue("/share", StandIn::Reply::text(302, "").withHeader("Location", "/files/9"));
  server_.enqueue("/files/9",
                  media(2048, "audio/mpeg")
                      .withHeader("Content-Disposition", "attachment; filename=\"../take 1.mp3\""));
  const auto got = fetch("/share");
  ASSERT_FALSE(got.error) << got.error->message.toStdString();
  EXPECT_EQ(QFileInfo(got.path).fileName(), "take 1.mp3");
  EXPECT_EQ(QFileInfo(got.path).path(), QFileInfo(folder_.path()).filePath());
}

TEST_F(Download, TheGuardRefusesLoopbackLinksAndRedirects) {
  const QString refusal = "That link points at this computer or a private network";
  server_.enqueue("/clip.mov", media(4096));
  const auto direct = fetch("/clip.mov", false);
  ASSERT_TRUE(direct.error);
  EXPECT_TRUE(direct.error->message.startsWith(refusal));
  EXPECT_TRUE(server_.requests("/clip.mov").isEmpty()) << "refused before any request";

  // A name that resolves to this computer is refused the same way.
  RemoteMedia::Options options;
  options.folder = folder_.path();
  const QString viaName = QStringLiteral("http://localhost:%1/clip.mov").arg(server_.port());
  const auto named = QCoro::waitFor(RemoteMedia::download(viaName, options));
  ASSERT_TRUE(named.error);
  EXPECT_TRUE(named.error->message.startsWith(refusal));

  // A link let through (standing in for a public host) whose redirect leads
  // home is refused at the hop, before the hop is requested.
  server_.enqueue("/share", StandIn::Reply::text(302, "").withHeader(
                                "Location", server_.url().toString().toUtf8() + "/clip.mov"));
  options.allowPrivate = [](const QUrl& url) { return url.path() == "/share"; };
  const auto redirected =
      QCoro::waitFor(RemoteMedia::download(server_.url().toString() + "/share", options));
  ASSERT_TRUE(redirected.error);
  EXPECT_TRUE(redirected.error->message.startsWith(refusal));
  EXPECT_TRUE(server_.requests("/clip.mov").isEmpty());
  EXPECT_TRUE(saved().isEmpty());
}

}  // namespace
