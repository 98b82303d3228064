// Font matching: the shortlist, rendering, correlation, and ranking against
// installed fonts.
#include "Engine/Typography/FontMatch.h"
#include "Engine/Typography/QorFonts.h"
#include "FontFixtures.h"
#include "Platform/Log.h"
#include "support/StandInBackend.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMutex>

using FontFixtures::family;
using FontMatch::Mask;

namespace {

QList<QorFonts::Family> many(const QString& prefix, int count, const QString& category) {
  QList<QorFonts::Family> out;
  for (int i = 0; i < count; ++i)
    out.append(family(prefix + QString::number(i), {400}, false, category));
  return out;
}

Mask rendered(const QString& text, const QString& fontFamily, int weight, double tracking = 0) {
  const std::optional<QFont> f = FontMatch::font(fontFamily, weight, 96);
  EXPECT_TRUE(f) << fontFamily.toStdString();
  if (!f) return {};
  const std::optional<Mask> m = FontMatch::render(text, *f, tracking);
  EXPECT_TRUE(m);
  return m.value_or(Mask{});
}

}  // namespace

TEST(FontMatchTest, WeightNamesAndTargets) {
  const std::pair<int, const char*> names[] = {
      {100, "thin"},     {249, "thin"}, {250, "light"}, {400, "regular"}, {500, "medium"},
      {600, "semibold"}, {700, "bold"}, {800, "heavy"}, {849, "heavy"},   {850, "black"}};
  for (const auto& [weight, name] : names)
    EXPECT_EQ(FontMatch::weightName(weight), QLatin1String(name)) << weight;
  const std::pair<int, int> targets[] = {{1, 300}, {2, 300}, {3, 400}, {4, 500},
                                         {5, 500}, {6, 700}, {7, 800}, {9, 800}};
  for (const auto& [cls, weight] : targets) EXPECT_EQ(FontMatch::targetWeight(cls), weight) << cls;
  EXPECT_EQ(FontMatch::styleWeight(QStringLiteral("SemiBold")), 600);
  EXPECT_EQ(FontMatch::styleWeight(QStringLiteral("Book")), 400);
  EXPECT_FALSE(FontMatch::styleWeight(QStringLiteral("Condensed")).has_value());
}

TEST(FontMatchTest, CandidatesNeedAllSixKeys) {
  const FontMatch::Candidate c{
      QStringLiteral("Inter"), 800, QStringLiteral("heavy"), 0.012, 0.871, QString()};
  EXPECT_EQ(FontMatch::Candidate::fromJson(c.toJson()), c);
  QJsonObject missing = c.toJson();
  missing.remove(QStringLiteral("category"));
  EXPECT_FALSE(FontMatch::Candidate::fromJson(missing).has_value());
}

TEST(FontMatchTest, TheShortlistTakesCategoriesInTheirQuotas) {
  const FontFixtures::FreshFontsFolder fonts;
  QList<QorFonts::Family> catalog;
  catalog += family(QStringLiteral("Noto Sans"), {400});
  catalog += family(QStringLiteral("Sawarabi JP"), {400});
  catalog += family(QStringLiteral("Material Icons"), {400});
  catalog += family(QStringLiteral("Baloo 2"), {400});
  catalog += many(QStringLiteral("Sans "), 30, QStringLiteral("Sans Serif"));
  catalog += many(QStringLiteral("Serif "), 15, QStringLiteral("Serif"));
  catalog += many(QStringLiteral("Display "), 12, QStringLiteral("Display"));
  catalog += many(QStringLiteral("Hand "), 5, QStringLiteral("Handwriting"));
  QorFonts::Family heavy = family(QStringLiteral("Too Thin"), {400});
  heavy.thickness = 1;  // far from weight class 8
  heavy.popularity = 1;
  catalog.prepend(heavy);
  catalog[1].popularity = 1;  // "Noto Sans", popular but never shortlisted
  catalog.last().popularity = 2;
  FontFixtures::useCatalog(catalog);

  const auto count = [](const QList<QorFonts::Family>& list, const QString& category) {
    return std::count_if(list.begin(), list.end(),
                         [&](const auto& f) { return f.category == category; });
  };
  const QList<QorFonts::Family> title = FontMatch::candidateFamilies(8, true, 100);
  EXPECT_EQ(count(title, QStringLiteral("Sans Serif")), 22);
  EXPECT_EQ(count(title, QStringLiteral("Serif")), 12);
  EXPECT_EQ(count(title, QStringLiteral("Display")), 10);
  const QList<QorFonts::Family> body = FontMatch::candidateFamilies(8, false, 100);
  EXPECT_EQ(count(body, QStringLiteral("Sans Serif")), 28);
  EXPECT_EQ(count(body, QStringLiteral("Serif")), 12);
  EXPECT_EQ(count(body, QStringLiteral("Display")), 0);
  for (const auto& f : title + body) {
    EXPECT_FALSE(
        f.family.startsWith(QLatin1String("Noto ")) || f.family.endsWith(QLatin1String(" JP")) ||
        f.family.contains(QLatin1String("Material")) ||
        f.family.startsWith(QLatin1String("Baloo")) || f.family == QLatin1String("Too Thin"))
        << f.family.toStdString();
  }
  EXPECT_EQ(FontMatch::candidateFamilies(8, true, 5).size(), 5);
  // Unranked families keep catalogue order after the ranked ones.
  EXPECT_EQ(body.first().family, QStringLiteral("Sans 0"));
}

TEST(FontMatchTest, CorrelationIsOneForItselfAndZeroForBlank) {
  const Mask m = rendered(QStringLiteral("Harbour"), QStringLiteral("DejaVu Serif"), 400);
  EXPECT_NEAR(FontMatch::correlation(m, m, 48), 1.0, 1e-6);
  const Mask blankRendering{m.width, m.height, std::vector<float>(m.values.size(), 0.0f)};
  EXPECT_EQ(FontMatch::correlation(m, blankRendering, 48), 0.0);
  const Mask other = rendered(QStringLiteral("Harbour"), QStringLiteral("DejaVu Sans"), 700);
  EXPECT_LT(FontMatch::correlation(m, other, 48), 0.95);
}

TEST(FontMatchTest, ResizingAveragesBlocks) {
  const Mask m{4, 2, {0, 1, 1, 1, 0, 0, 1, 1}};
  EXPECT_EQ(FontMatch::resized(m, 2, 1), (Mask{2, 1, {0.25f, 1.0f}}));
  EXPECT_EQ(FontMatch::resized(m, 8, 2).width, 8);
}

TEST(FontMatchTest, TrackingFollowsTheSpecimensSpacing) {
  const QString text = QStringLiteral("Spacing");
  const Mask wide = rendered(text, QStringLiteral("DejaVu Sans"), 400, 0.2);
  const auto [tracking, score] = *FontMatch::score(wide, text, QStringLiteral("DejaVu Sans"), 400);
  EXPECT_NEAR(tracking, 0.2, 0.03);
  EXPECT_GT(score, 0.9);
  const Mask far = rendered(text, QStringLiteral("DejaVu Sans"), 400, 1.2);
  const auto [clamped, penalised] =
      *FontMatch::score(far, text, QStringLiteral("DejaVu Sans"), 400);
  EXPECT_EQ(clamped, 0.45);  // mixed case
  EXPECT_LT(penalised, 0.2);
  EXPECT_FALSE(FontMatch::score(wide, text, QStringLiteral("No Such Family"), 400).has_value());
}

TEST(FontMatchTest, ShortTextsRankNothing) {
  const FontFixtures::FreshFontsFolder fonts;
  StandInBackend service;  // a font the machine lacks is asked of the stand-in
  service.useAsFontService();
  FontFixtures::useCatalog({family(QStringLiteral("DejaVu Sans"), {400, 700})});
  const Mask m = rendered(QStringLiteral("Ab"), QStringLiteral("DejaVu Sans"), 400);
  EXPECT_TRUE(
      QCoro::waitFor(FontMatch::rank(m, QStringLiteral(" Ab \n"), 3, false, {}, 5)).isEmpty());
  EXPECT_TRUE(service.requests().isEmpty());
}

TEST(FontMatchTest, LetteringDrawnInAKnownFontIsMatchedBack) {
  const FontFixtures::FreshFontsFolder fonts;
  StandInBackend service;
  service.useAsFontService();
  FontFixtures::useCatalog(
      {family(QStringLiteral("DejaVu Sans"), {400, 700}),
       family(QStringLiteral("Inter"), {100, 200, 300, 400, 500, 600, 700, 800, 900}),
       family(QStringLiteral("JetBrains Mono"), {100, 400, 700, 800}),
       family(QStringLiteral("DejaVu Serif"), {400, 700}, false, QStringLiteral("Serif"))});
  QStringList lines;
  Log::setSink([&lines](const QString& line) { lines.append(line); });
  const QString text = QStringLiteral("Harbour Lights");
  const Mask specimen = rendered(text, QStringLiteral("DejaVu Serif"), 700);
  const QList<FontMatch::Candidate> ranked = QCoro::waitFor(FontMatch::rank(
      specimen, text, 5, false, {QStringLiteral("dejavu serif"), QStringLiteral("Nope")}, 5));
  Log::setSink(nullptr);
  ASSERT_FALSE(ranked.isEmpty());
  EXPECT_EQ(ranked.first().family, QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(ranked.first().weight, 700);  // the first pass tried 400 (nearest 500), the second 700
  EXPECT_EQ(ranked.first().weightName, QStringLiteral("bold"));
  EXPECT_EQ(ranked.first().category, QStringLiteral("Serif"));
  EXPECT_GT(ranked.first().score, 0.95);
  for (qsizetype i = 1; i < ranked.size(); ++i) EXPECT_LE(ranked[i].score, ranked[i - 1].score);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(
      lines.last().startsWith(QStringLiteral("FontMatch: 'Harbour Lights' shortlist 4, scored ")))
      << lines.last().toStdString();
}

// Scoring every family is long work, kept off Qt's global pool (Qt's own
// painting waits on that one): the scoring runs on the font match's own
// pool, whose threads carry its name.
TEST(FontMatchTest, ScoringRunsOnItsOwnPool) {
  const FontFixtures::FreshFontsFolder fonts;
  StandInBackend service;
  service.useAsFontService();
  FontFixtures::useCatalog(
      {family(QStringLiteral("DejaVu Sans"), {400, 700}),
       family(QStringLiteral("DejaVu Serif"), {400, 700}, false, QStringLiteral("Serif"))});
  const QString text = QStringLiteral("Harbour Lights");
  const Mask specimen = rendered(text, QStringLiteral("DejaVu Serif"), 700);
  const QList<FontMatch::Candidate> ranked =
      QCoro::waitFor(FontMatch::rank(specimen, text, 5, false, {}, 5));
  ASSERT_FALSE(ranked.isEmpty());
  EXPECT_EQ(ranked.first().family, QStringLiteral("DejaVu Serif"));
  // The process's threads by name; a pool's thread lives on 30 s idle.
  QStringList names;
  for (const QFileInfo& task :
       QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(task.filePath() + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly)) names.append(QString::fromUtf8(comm.readAll()).trimmed());
  }
  EXPECT_TRUE(names.contains(QStringLiteral("qor.fontMatch"))) << names.join(u',').toStdString();
}

TEST(FontMatchTest, NoMoreThanEightCandidatesComeBack) {
  const FontFixtures::FreshFontsFolder fonts;
  StandInBackend service;
  service.useAsFontService();
  QList<QorFonts::Family> catalog;
  for (int i = 0; i < 10; ++i) {
    const QString six = QStringLiteral("Fam%1").arg(i, 3, 10, QLatin1Char('0'));
    catalog.append(family(FontFixtures::installRenamed(six, QStringLiteral("DejaVuSerif.ttf"), 400),
                          {400}, false, QStringLiteral("Serif")));
  }
  QorFonts::registerCached();
  FontFixtures::useCatalog(catalog);
  const Mask specimen = rendered(QStringLiteral("Lighthouse"), catalog[3].family, 400);
  const QList<FontMatch::Candidate> ranked =
      QCoro::waitFor(FontMatch::rank(specimen, QStringLiteral("Lighthouse"), 3, false, {}, 10));
  EXPECT_EQ(ranked.size(), 8);
}

TEST(FontMatchTest, InstallingRunsAtMostSixDownloadsAtOnce) {
  const FontFixtures::FreshFontsFolder fonts;
  StandInBackend service;
  service.useAsFontService();
  QList<QorFonts::Family> catalog;
  QList<std::pair<QString, QList<int>>> wanted;
  for (int i = 0; i < 8; ++i) {
    catalog.append(family(QStringLiteral("Absent Family %1").arg(i), {400}));
    wanted.append({catalog.last().family, {400}});
  }
  FontFixtures::useCatalog(catalog);
  // Every stylesheet answers 404 half a second after its request.
  service.setHandler(QStringLiteral("/css2"), [](const StandInBackend::Request&) {
    StandInBackend::Reply r = StandInBackend::Reply::text(404, "none");
    r.parts.first().delayMs = 500;
    return r;
  });
  QCoro::waitFor(FontMatch::install(wanted));
  const auto sheets = service.requests(QStringLiteral("/css2"));
  ASSERT_EQ(sheets.size(), 8);
  // The seventh waits for one of the first six to end.
  EXPECT_GE(sheets[6].receivedAtMs - sheets[0].receivedAtMs, 450);
}
