// Tracking proxies: a tick range of the source written one picture a tick at
// 30 a second, upright, at most 540 high, a key picture every 30, in an
// owner-only MPEG-4 file; checked with the ffprobe command.

#include "MediaFixtures.h"
#include "Platform/Media/ProxyTranscode.h"
#include "Platform/Media/ThumbnailReader.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

namespace trackingproxy {

QStringList ffprobe(const QString& path, const QStringList& args) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
          QStringList{"-v", "error"} + args + QStringList{path});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QString source(const QString& name, const QString& lavfi, double seconds,
               const QStringList& extra = {}) {
  const QString out = MediaFixtures::folder(QStringLiteral("track-src-") + name) + '/' + name;
  QStringList args{"-f", "lavfi", "-i", lavfi, "-t", QString::number(seconds)};
  args << extra
       << QStringList{"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", out};
  return TestSupport::runFfmpeg(args) ? out : QString();
}

ProxyTranscode::Rendition tracking(const QString& path) {
  ProxyTranscode::Rendition r;
  r.path = path;
  r.maxHeight = 540;
  r.bitRate = 2'500'000;
  r.keyframeInterval = 30;
  r.container = MovieContainer::mp4;
  r.ownerOnly = true;
  return r;
}

TEST(TrackingProxy, HeightLimitedSizes) {
  struct Case {
    QSize upright;
    QSize out;
  } cases[] = {
      {{1920, 1080}, {960, 540}},  // landscape HD halved
      {{720, 480}, {720, 480}},    // below the limit: kept
      {{1080, 1350}, {432, 540}},  // portrait 4:5
      {{1080, 1920}, {302, 540}},  // upright phone: 303.75 truncated, made even
      {{3840, 2160}, {960, 540}}, {{1, 1}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upright.width());
    EXPECT_EQ(ProxyTranscode::heightLimited(c.upright, 540), c.out);
  }
  EXPECT_EQ(ProxyTranscode::partialPath("/t/qor-track-1.mp4"), "/t/qor-track-1.partial.mp4");
}

// Each source's range gives one picture per tick it has a frame for, in
// tick order, at 30 a second from 0; a 24 fps source leaves ticks out.
TEST(TrackingProxy, OnePictureATickFromTheRange) {
  const QString fast = source("fast.mp4", "testsrc2=size=320x180:rate=60", 3.5);
  const QString film = source("film.mp4", "testsrc2=size=320x180:rate=24", 3.5);
  const QString landscape = source("phone.mp4", "testsrc2=size=1920x1080:rate=30", 3.2);
  ASSERT_FALSE(fast.isEmpty());
  ASSERT_FALSE(film.isEmpty());
  ASSERT_FALSE(landscape.isEmpty());
  // Stored landscape, shown upright by its display matrix.
  const QString phone = MediaFixtures::folder("track-src-turned") + "/turned.mp4";
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-i", landscape, "-c", "copy", "-metadata:s:v:0", "rotate=90", phone}));

  QList<qint64> filmTicks;  // the ticks of the 24 fps frames in [30, 89]
  for (int n = 0; n < 3.5 * 24; ++n) {
    const qint64 t = ProxyTranscode::tickOf(n / 24.0);
    if (t >= 30 && t <= 89) filmTicks << t;
  }
  QList<qint64> everyTick;
  for (qint64 t = 30; t <= 89; ++t) everyTick << t;

  struct Case {
    const char* name;
    QString source;
    QList<qint64> ticks;
    QSize size;
  } cases[] = {
      {"60 fps: one of two pictures a tick", fast, everyTick, {320, 180}},
      {"24 fps: ticks without a frame left out", film, filmTicks, {320, 180}},
      {"turned phone clip, upright", phone, everyTick, {302, 540}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = MediaFixtures::folder(QString::fromLatin1(c.name).left(6));
    const QString out = folder + "/qor-track-x.mp4";
    auto planned = ProxyTranscode::plan(c.source, {tracking(out)});
    ASSERT_TRUE(std::holds_alternative<ProxyTranscode::Plan>(planned));
    ProxyTranscode::Plan plan = std::get<ProxyTranscode::Plan>(planned);
    plan.range = ProxyTranscode::TickRange{30, 89};
    QList<qint64> ticks;
    bool ownerOnly = true;
    ProxyTranscode::Hooks hooks;
    hooks.ticked = [&](qint64 t) {
      ticks << t;
      struct stat st {};
      const QString partial = ProxyTranscode::partialPath(out);
      ownerOnly = ownerOnly && ::stat(QFile::encodeName(partial).constData(), &st) == 0 &&
                  (st.st_mode & 0777) == 0600;
    };
    const auto failure = ProxyTranscode::run(plan, hooks);
    ASSERT_FALSE(failure) << failure->description().toStdString();
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_TRUE(ownerOnly);
    EXPECT_EQ(QFileInfo(out).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_FALSE(QFile::exists(ProxyTranscode::partialPath(out)));

    const QStringList size = ffprobe(out, {"-select_streams", "v:0", "-show_entries",
                                           "stream=width,height,codec_name", "-of", "csv=p=0"});
    ASSERT_EQ(size.size(), 1);
    EXPECT_EQ(size.front(), QStringLiteral("h264,%1,%2").arg(c.size.width()).arg(c.size.height()));
    EXPECT_TRUE(ffprobe(out, {"-show_entries", "format=format_name", "-of", "csv=p=0"})
                    .value(0)
                    .contains("mp4"));
    // Pictures k / 30 s apart from 0, a key picture exactly every 30.
    const QStringList pictures = ffprobe(out, {"-select_streams", "v:0", "-show_entries",
                                               "frame=key_frame,pts_time", "-of", "csv=p=0"});
    ASSERT_EQ(pictures.size(), c.ticks.size());
    for (int k = 0; k < pictures.size(); ++k) {
      const QStringList f = pictures[k].split(',');
      EXPECT_NEAR(f.value(1).toDouble(), k / 30.0, 1e-3) << k;
      EXPECT_EQ(f.value(0) == "1", k % 30 == 0) << k;
    }

    // Picture 0 shows the source's frame at the first tick, as a viewer
    // shows it (turned upright).
    auto a = ThumbnailReader::open(c.source);
    auto b = ThumbnailReader::open(out);
    ASSERT_TRUE(a && b);
    const QImage sa = a.value().frame(c.ticks.front() / 30.0, 0.01, QSize(64, 64)).value();
    const QImage sb = b.value().frame(0.0, 0.01, QSize(64, 64)).value();
    ASSERT_EQ(sa.size(), sb.size());
    auto difference = [](const QImage& x, const QImage& y) {
      double sum = 0;
      for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
          sum += std::abs(qGray(x.pixel(i, j)) - qGray(y.pixel(i, j)));
      return sum / (x.width() * x.height());
    };
    const double same = difference(sa, sb);
    EXPECT_LT(same, 20.0);
    EXPECT_GT(difference(sa, sb.mirrored(true, true)), 2 * same);
  }
}

}  // namespace trackingproxy
