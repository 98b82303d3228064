// Scrolling the font browser through its list (up to 400 rows, each name
// drawn in its own family) 60 points a frame, and repainting the list's
// viewport into an image as the raster backend does; beside it the same
// strings in a plain list view with Qt's own delegate, drawn the same way.
// Goal: under 8 ms per frame in Release. Also the nearest motion templates
// to a request over the shipped catalogue, in µs.

#include "Engine/MotionTemplates/MotionTemplates.h"
#include "Engine/Typography/QorFonts.h"
#include "Platform/UserDefaults.h"
#include "support/OffscreenMain.h"
#include "UI/TypeBrowser/FontBrowser.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Whether the image holds more than one colour (something was drawn).
bool drewSomething(const QImage& image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      if (image.pixel(x, y) != first) return true;
  return false;
}

void scrollAndPaint(benchmark::State& state, QListView& list, qsizetype rows) {
  QImage target(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  {
    QPainter p(&target);
    list.viewport()->render(&p);
  }
  if (!drewSomething(target)) {
    state.SkipWithError("the list drew nothing");
    return;
  }
  QScrollBar* bar = list.verticalScrollBar();
  for (auto _ : state) {
    const int next = bar->value() + 60;
    bar->setValue(next > bar->maximum() ? 0 : next);
    QPainter p(&target);
    list.viewport()->render(&p);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["rows"] = double(rows);
}

// The shipped catalogue filled up with families this machine lacks, so
// that the list is cut at its 400 rows (those rows draw in the system font
// until their preview download, which is off here).
void useFullCatalogue() {
  static bool done = false;
  if (done) return;
  done = true;
  QJsonArray array;
  const QList<QorFonts::Family> shipped = QorFonts::catalog();
  for (const QorFonts::Family& f : shipped) array.append(f.toJson());
  for (int i = 0; array.size() < 420; ++i) {
    QorFonts::Family f;
    f.family = QStringLiteral("Bench Family %1").arg(i);
    f.weights = {400, 700};
    f.category = QStringLiteral("Sans Serif");
    array.append(f.toJson());
  }
  QFile file(QorFonts::fontsDirectory() + QStringLiteral("/catalog.json"));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
  file.close();
  QorFonts::reloadCatalog();
}

void BM_FontBrowserScroll(benchmark::State& state) {
  UserDefaults::standard().setBool(FontBrowser::kPreviewDownloadsKey, false);
  useFullCatalogue();
  FontBrowser browser(std::nullopt, [](const QString&) {});
  browser.show();
  QApplication::processEvents();
  if (browser.rows().size() != FontBrowserResults::kMaxRows) {
    state.SkipWithError("the list does not hold 400 rows");
    return;
  }
  scrollAndPaint(state, browser.list(), browser.rows().size());
}

void BM_PlainListScroll(benchmark::State& state) {
  UserDefaults::standard().setBool(FontBrowser::kPreviewDownloadsKey, false);
  useFullCatalogue();
  FontBrowser browser(std::nullopt, [](const QString&) {});
  QStringList names;
  for (const auto& row : browser.rows()) names << row.name;
  QStringListModel model(names);
  QListView list;
  list.setModel(&model);
  list.setUniformItemSizes(true);
  list.setFont([] {
    QFont f = QApplication::font();
    f.setPointSizeF(21);
    return f;
  }());
  list.resize(browser.list().size());
  list.show();
  QApplication::processEvents();
  scrollAndPaint(state, list, names.size());
}

void BM_NearestTemplates(benchmark::State& state) {
  const QList<MotionTemplates::Template>& all = MotionTemplates::all();
  const QList<MotionTemplates::Template> check =
      MotionTemplates::nearest(QStringLiteral("show the price going up"), 2, all);
  if (check.isEmpty() || check.first().id != QLatin1String("stat-counter")) {
    state.SkipWithError("the nearest template is not the stat counter");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(
        MotionTemplates::nearest(QStringLiteral("show the price going up"), 2, all));
  state.counters["templates"] = double(all.size());
}

BENCHMARK(BM_FontBrowserScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestTemplates)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Settings and downloads go to a folder of this run, never the user's.
  const QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", qPrintable(home.path() + QStringLiteral("/config")), 1);
  setenv("XDG_DATA_HOME", qPrintable(home.path() + QStringLiteral("/data")), 1);
  return OffscreenMain::run<QApplication>(argc, argv);
}
