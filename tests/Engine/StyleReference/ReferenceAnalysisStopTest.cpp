// The caller's stop ends a reference analysis: raised while the frames are
// read, the measurement goes no further and throws CancelledError.

#include "Engine/StyleReference/ReferenceAnalysis.h"

#include "Platform/NotificationHub.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

struct Stopped {
  bool done = false;
  bool cancelled = false;
  bool measured = false;
};

QCoro::Task<> stoppedAnalysis(QString path, StyleReference::AnalysisServices services,
                              Stopped* out) {
  try {
    co_await StyleReference::analyze(path, {}, true, services);
    out->measured = true;
  } catch (const CancelledError&) {
    out->cancelled = true;
  } catch (...) {
  }
  out->done = true;
}

TEST(ReferenceAnalysisStop, TheCallersStopEndsTheMeasurement) {
  const QString file = TestSupport::sandboxRoot() + "/analysis-stop.mp4";
  ASSERT_TRUE(
      TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=6", "-c:v", "libx264",
                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", file}));
  StyleReference::AnalysisServices services;
  services.ranker = StyleReference::FontRanker{};
  services.beatsFolder = TestSupport::sandboxRoot() + "/analysis-stop-beats";
  QDir().mkpath(services.beatsFolder);
  CancelFlag stop = services.cancel;  // the same flag
  QStringList progress;
  const ObserverToken token =
      NotificationHub::shared().addObserver(StyleReference::kAgentProgress, [&](const QVariant& v) {
        progress.append(v.toString());
        if (v.toString().startsWith("Watching ")) stop.cancel();  // while the frames are read
      });
  Stopped run;
  QCoro::Task<> task = stoppedAnalysis(file, services, &run);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return run.done; }, 120000));
  NotificationHub::shared().removeObserver(token);
  EXPECT_TRUE(run.cancelled);
  EXPECT_FALSE(run.measured);
  EXPECT_EQ(progress, QStringList{"Watching analysis-stop.mp4 — 6s, frame by frame"});
}

}  // namespace
