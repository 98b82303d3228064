// The agent's text tools at the sizes users reach: update_text restyling
// 300 captions in one call (checked: one undo step, every caption
// restyled, the largest report present), and the longest stall of the main
// thread while match_font reads a line of lettering (a timer on the main
// thread notes the longest gap between its ticks; checked: the face the
// lettering was drawn in comes first). The candidates are Debian's DejaVu
// families, already on the machine; nothing is downloaded. Load average in
// the label.

#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Typography/QorFonts.h"
#include "Platform/AppPaths.h"
#include "support/BenchMedia.h"
#include "support/MainThreadGaps.h"
#include "support/OffscreenMain.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// 300 captions of three to six words with karaoke timings, as a 20-minute
// interview's captions are.
ProjectState captioned(QJsonArray& ids) {
  ProjectState s;
  s.videoTrackCount = 2;
  const QStringList words = {"so", "we", "shipped", "the", "harbour", "release", "today", "and"};
  for (int i = 0; i < 300; ++i) {
    MotionLayer layer;
    layer.kind = MotionLayer::Kind::text;
    QStringList phrase;
    QList<MotionLayer::KaraokeWord> timed;
    for (int w = 0; w < 3 + i % 4; ++w) {
      phrase.append(words[(i + w) % words.size()]);
      timed.append({phrase.last(), w * 0.3, w * 0.3 + 0.25});
    }
    layer.text = phrase.join(u' ');
    layer.words = timed;
    layer.sizeRel = 46.0 / 1080;
    layer.y = 0.84;
    MotionClip clip;
    clip.name = layer.text->left(20);
    clip.prompt = QStringLiteral("caption");
    clip.spec.durationSeconds = 1.8;
    clip.spec.background = QStringLiteral("transparent");
    clip.spec.layers = {layer};
    clip.timelineStart = i * 2.0;
    clip.track = 1;
    s.motions.append(clip);
    ids.append(uuidText(clip.id));
  }
  return s;
}

QJsonObject run(ProjectStore& store, const QString& name, const QJsonObject& input) {
  return QCoro::waitFor(ToolDispatch::run(ToolContext{&store}, name, input)).json.toObject();
}

void BM_RestyleThreeHundredCaptions(benchmark::State& state) {
  QJsonArray ids;
  const ProjectState document = captioned(ids);
  const QJsonObject input{{"textIds", ids},
                          {"style", "karaoke-pop"},
                          {"color", "#FFD000"},
                          {"strokeColor", "#000000"},
                          {"strokeWidth", 6}};
  ProjectStore store;
  for (auto _ : state) {
    state.PauseTiming();
    store.load(document);
    state.ResumeTiming();
    const QJsonObject r = run(store, "update_text", input);
    state.PauseTiming();
    const bool restyled =
        std::all_of(store.state().motions.begin(), store.state().motions.end(),
                    [](const MotionClip& c) { return c.spec.layers[0].colorHex == u"#FFD000"; });
    if (r.value("updated").toInt() != 300 || store.undoStack().size() != 1 || !restyled ||
        !r.contains("largestRendered")) {
      state.SkipWithError("the restyle did not land in one step on every caption");
      return;
    }
    state.ResumeTiming();
  }
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_RestyleThreeHundredCaptions)->Unit(benchmark::kMillisecond)->UseRealTime();

void writeCatalog(const QList<QorFonts::Family>& families) {
  QJsonArray array;
  for (const QorFonts::Family& f : families) array.append(f.toJson());
  QFile file(QorFonts::fontsDirectory() + QStringLiteral("/catalog.json"));
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
  file.close();
  QorFonts::reloadCatalog();
}

// A 1920 × 1080 frame with one title line in DejaVu Serif Bold, in the
// references folder where reference analysis leaves its specimens.
QString specimen() {
  const int id =
      QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
  font.setPixelSize(120);
  font.setBold(true);
  QImage image(1920, 1080, QImage::Format_RGB32);
  image.fill(QColor(30, 34, 40));
  QPainter p(&image);
  p.setFont(font);
  p.setPen(QColor(250, 220, 60));
  p.drawText(QRect(0, 300, 1920, 200), Qt::AlignCenter, QStringLiteral("Harbour Lights"));
  p.end();
  const QString folder = AppPaths::dataRoot() + QStringLiteral("/references");
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("/title.png");
  image.save(path);
  return path;
}

void BM_MatchFontMainThreadStall(benchmark::State& state) {
  auto family = [](const char* name, const char* category) {
    QorFonts::Family f;
    f.family = QString::fromUtf8(name);
    f.category = QString::fromUtf8(category);
    f.weights = {400, 700};
    return f;
  };
  writeCatalog({family("DejaVu Sans", "Sans Serif"), family("DejaVu Serif", "Serif"),
                family("DejaVu Sans Mono", "Monospace")});
  const QString path = specimen();
  ProjectStore store;
  double longest = 0;
  for (auto _ : state) {
    MainThreadGaps gaps;
    gaps.start();
    const QJsonObject r = run(store, "match_font", {{"specimenPath", path}, {"limit", 3}});
    const double worst = gaps.longestMs();
    const QJsonArray matches = r.value("matches").toArray();
    if (matches.isEmpty() || matches[0].toObject().value("family").toString() != u"DejaVu Serif") {
      state.SkipWithError("the lettering's own face did not come first");
      return;
    }
    longest = std::max(longest, worst);
  }
  state.counters["longestStallMs"] = longest;
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_MatchFontMainThreadStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // A private data folder, so that nothing lands in the user's fonts or
  // references.
  QTemporaryDir data;
  setenv("XDG_DATA_HOME", QFile::encodeName(data.path()).constData(), 1);
  setenv("XDG_CONFIG_HOME", QFile::encodeName(data.path() + QStringLiteral("/config")).constData(),
         1);
  unsetenv("QOR_FONTS_URL");
  return OffscreenMain::run<QGuiApplication>(argc, argv);
}
