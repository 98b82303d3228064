// Font matching with every candidate's fonts already on the machine: one
// FontMatch::rank of a line of lettering against a shortlist of 40
// families (28 sans serif, 12 serif, each at 400 and 700), checked to find
// the family and weight the lettering was drawn in; and the catalogue's
// load from a "catalog.json" of 1,700 families (about the service's size),
// checked for its count. The families are renamed copies of Debian's
// DejaVu fonts in a temporary data folder; nothing is downloaded (no
// service address is set). Load average in the label.

#include "Engine/Typography/FontMatch.h"
#include "Engine/Typography/QorFonts.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const QString kText = QStringLiteral("Harbour Lights");

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A DejaVu file with "DejaVu" renamed to `six` (six characters).
void installRenamed(const QString& six, const QString& file, const QString& stem) {
  QByteArray bytes = readAll(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + file);
  QByteArray to16;
  for (char c : six.toLatin1()) to16.append('\0').append(c);
  bytes.replace(QByteArray("DejaVu"), six.toLatin1());
  bytes.replace(QByteArray("\0D\0e\0j\0a\0V\0u", 12), to16);
  QFile out(QorFonts::fontsDirectory() + u'/' + stem);
  out.open(QIODevice::WriteOnly | QIODevice::Truncate);
  out.write(bytes);
}

void writeCatalog(const QList<QorFonts::Family>& families) {
  QJsonArray array;
  for (const QorFonts::Family& f : families) array.append(f.toJson());
  QFile file(QorFonts::fontsDirectory() + QStringLiteral("/catalog.json"));
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
  file.close();
  QorFonts::reloadCatalog();
}

// 28 sans serif and 12 serif families, registered; the expected answer.
QString installCandidates() {
  static QString expected;
  if (!expected.isEmpty()) return expected;
  QList<QorFonts::Family> catalog;
  for (int i = 0; i < 40; ++i) {
    const bool serif = i >= 28;
    const QString six = QStringLiteral("Fm%1").arg(i, 4, 10, QLatin1Char('0'));
    const QString family = six + (serif ? QStringLiteral(" Serif") : QStringLiteral(" Sans"));
    const QString stem = QString(family).remove(u' ');
    const QString base = serif ? QStringLiteral("DejaVuSerif") : QStringLiteral("DejaVuSans");
    installRenamed(six, base + QStringLiteral(".ttf"), stem + QStringLiteral("-400.ttf"));
    installRenamed(six, base + QStringLiteral("-Bold.ttf"), stem + QStringLiteral("-700.ttf"));
    QorFonts::Family f;
    f.family = family;
    f.category = serif ? QStringLiteral("Serif") : QStringLiteral("Sans Serif");
    f.popularity = i + 1;
    f.weights = {400, 700};
    catalog.append(f);
  }
  QorFonts::registerCached();
  writeCatalog(catalog);
  expected = catalog[30].family;
  return expected;
}

void BM_Rank(benchmark::State& state) {
  const QString expected = installCandidates();
  const std::optional<QFont> font = FontMatch::font(expected, 700, 96);
  const std::optional<FontMatch::Mask> specimen =
      font ? FontMatch::render(kText, *font, 0.03) : std::nullopt;
  if (!specimen) {
    state.SkipWithError("the specimen did not draw (fonts-dejavu-core missing?)");
    return;
  }
  for (auto _ : state) {
    const QList<FontMatch::Candidate> ranked =
        QCoro::waitFor(FontMatch::rank(*specimen, kText, 6, false, {}, 5));
    // The 12 serif copies draw alike, so any of them may come first.
    if (ranked.isEmpty() || !ranked.first().family.endsWith(QLatin1String(" Serif")) ||
        ranked.first().weight != 700 || ranked.first().score < 0.95) {
      state.SkipWithError("the lettering's own design and weight did not come first");
      return;
    }
  }
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_Rank)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CatalogLoad(benchmark::State& state) {
  QList<QorFonts::Family> families;
  for (int i = 0; i < 1700; ++i) {
    QorFonts::Family f;
    f.family = QStringLiteral("Catalogue Family %1").arg(i);
    f.category = QStringLiteral("Sans Serif");
    f.popularity = i;
    f.weights = {100, 200, 300, 400, 500, 600, 700, 800, 900};
    f.italics = true;
    f.width = 100;
    f.thickness = 5;
    f.axes = {{QStringLiteral("wght"), 100, 900}};
    families.append(f);
  }
  writeCatalog(families);
  for (auto _ : state) {
    QorFonts::reloadCatalog();
    if (QorFonts::catalog().size() != 1700) {
      state.SkipWithError("the catalogue did not load");
      return;
    }
  }
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_CatalogLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A private data folder, so that nothing lands in the user's fonts.
  QTemporaryDir data;
  setenv("XDG_DATA_HOME", QFile::encodeName(data.path()).constData(), 1);
  setenv("XDG_CONFIG_HOME", QFile::encodeName(data.path() + QStringLiteral("/config")).constData(),
         1);
  unsetenv("QOR_FONTS_URL");
  return OffscreenMain::run<QGuiApplication>(argc, argv);
}
