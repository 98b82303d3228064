#pragma once
// The export views over private objects: a store, the exporter (its
// published state set through ExporterTestPeer), defaults in a temporary
// folder, a shown top-level window to parent sheets and alerts.

#include "Engine/Export/Exporter.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "support/RecordBuilders.h"
#include "support/TestSupport.h"

#include <optional>

// Sets the exporter's published state as a running or finished job would,
// announcing it like the exporter does.
class ExporterTestPeer {
 public:
  struct Published {
    bool isExporting = false;
    double progress = 0;
    std::optional<QString> lastError = std::nullopt;
    std::optional<QUrl> lastOutputURL = std::nullopt;
    bool wasCancelled = false;
    bool started = true;  // a failure after rendering began; false: refused before
  };
  static void publish(Exporter& exporter, const Published& p) {
    exporter.isExporting_ = p.isExporting;
    exporter.progress_ = p.progress;
    exporter.lastOutcome_.reset();
    if (p.lastError) {
      ExportOutcome failed;
      failed.status = ExportOutcome::Status::failed;
      failed.error = p.lastError;
      failed.started = p.started;
      exporter.lastOutcome_ = failed;
    }
    exporter.lastOutputURL_ = p.lastOutputURL;
    exporter.wasCancelled_ = p.wasCancelled;
    emit exporter.changed();
  }
};

namespace ExportTest {

inline void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

inline VideoClip video(double start, double length) {
  return RecordBuilders::videoClip(start, length, 0, QUrl(QStringLiteral("file:///media/a.mov")),
                                   QStringLiteral("v"));
}

struct ExportViews : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  ProjectStore store;
  Exporter exporter;
  QWidget window;

  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // A document of `seconds` of one video clip on `ratio`.
  void load(double seconds, CanvasRatio ratio = CanvasRatio::wide,
            const QString& name = QStringLiteral("Cut")) {
    ProjectState doc;
    doc.name = name;
    doc.ratio = ratio;
    if (seconds > 0) doc.clips.append(video(0, seconds));
    store.load(doc);
  }

  // A folder under the test's root, made when missing.
  QString folder(const QString& name) {
    const QString path = root.path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
  }
};

}  // namespace ExportTest
