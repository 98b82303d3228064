// Finding the templates nearest to a request, and filling one in.
#include "Engine/Motion/MotionControlTargets.h"
#include "Engine/MotionTemplates/MotionTemplates.h"

#include <QHash>

#include <algorithm>

namespace MotionTemplates {
namespace {

// Extra search words per template id.
const QHash<QString, QString>& synonyms() {
  static const QHash<QString, QString> table{
      {QStringLiteral("hook-line"),
       QStringLiteral("opening claim headline statement caption big words kinetic text phrase "
                      "punchline")},
      {QStringLiteral("title-card"),
       QStringLiteral("chapter intro opener heading cold open section name reveal")},
      {QStringLiteral("lower-third"),
       QStringLiteral("name caption speaker interview label who tag identify byline")},
      {QStringLiteral("stat-counter"),
       QStringLiteral("number count metric price cost percent stat figure ticker total money "
                      "dollars")},
      {QStringLiteral("quote-card"),
       QStringLiteral("quote testimonial review said saying pull line attribution")},
      {QStringLiteral("end-card"),
       QStringLiteral("outro closing thanks cta call to action follow subscribe ending")},
      {QStringLiteral("section-break"),
       QStringLiteral("divider transition chapter part step list item bullet numbered")},
      {QStringLiteral("logo-sting"), QStringLiteral("logo brand mark ident bumper intro animate")},
      {QStringLiteral("subscribe-tag"),
       QStringLiteral("button pill badge chip cta like follow small callout tag reminder")},
      {QStringLiteral("logo-corner"),
       QStringLiteral("watermark corner bug persistent badge small logo")},
  };
  return table;
}

// Request words that say nothing about which template fits.
const QSet<QString>& ignoredWords() {
  static const QSet<QString> words = [] {
    QSet<QString> set;
    for (const char* w :
         {"animate", "animated", "animation", "make",    "show",     "add",  "put",    "create",
          "build",   "with",     "that",      "the",     "and",      "for",  "into",   "over",
          "going",   "goes",     "motion",    "graphic", "graphics", "clip", "screen", "video"})
      set.insert(QString::fromLatin1(w));
    return set;
  }();
  return words;
}

const QStringList kFallbackIDs{QStringLiteral("title-card"), QStringLiteral("hook-line")};

int score(const Template& t, const QSet<QString>& query) {
  QStringList keyParts{t.id, t.name, t.role};
  if (const auto it = synonyms().constFind(t.id); it != synonyms().cend()) keyParts.append(*it);
  const QSet<QString> keys = tokens(keyParts.join(QLatin1Char(' ')));
  const QSet<QString> described = tokens(t.description);
  int points = 0;
  for (const QString& word : query) {
    if (keys.contains(word)) points += 2;
    if (described.contains(word)) points += 1;
  }
  return points;
}

}  // namespace

QSet<QString> tokens(const QString& text) {
  QSet<QString> words;
  QString piece;
  const auto flush = [&] {
    if (piece.size() >= 3) words.insert(piece);
    piece.clear();
  };
  for (const QChar c : text.toLower()) {
    if (c.isLetterOrNumber())
      piece.append(c);
    else
      flush();
  }
  flush();
  return words;
}

QList<Template> nearest(const QString& request, int count, const QList<Template>& catalogue) {
  const qsizetype wanted = std::max(count, 0);
  QSet<QString> query = tokens(request);
  query.subtract(ignoredWords());
  if (query.isEmpty()) return catalogue.mid(0, wanted);

  QList<std::pair<int, qsizetype>> ranked;  // (score, catalogue index)
  ranked.reserve(catalogue.size());
  for (qsizetype i = 0; i < catalogue.size(); ++i) ranked.append({score(catalogue[i], query), i});
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  QList<Template> result;
  if (catalogue.isEmpty() || ranked.first().first > 0) {
    for (qsizetype i = 0; i < std::min(wanted, ranked.size()); ++i)
      result.append(catalogue[ranked[i].second]);
    return result;
  }
  for (const QString& id : kFallbackIDs) {
    if (result.size() >= wanted) break;
    const auto it = std::find_if(catalogue.begin(), catalogue.end(),
                                 [&](const Template& t) { return t.id == id; });
    if (it != catalogue.end()) result.append(*it);
  }
  return result;
}

QList<Template> nearest(const QString& request, int count) {
  return nearest(request, count, all());
}

MotionSpec instantiate(const Template& tmpl, const std::optional<QString>& text,
                       const std::optional<QString>& subtext,
                       const std::optional<QString>& colorHex,
                       const std::optional<QString>& logoAssetId) {
  MotionSpec spec = tmpl.spec;
  QList<qsizetype> textSlots;
  for (qsizetype i = 0; i < spec.layers.size(); ++i)
    if (spec.layers[i].kind == MotionLayer::Kind::text) textSlots.append(i);
  qsizetype next = 0;
  if (text && next < textSlots.size()) spec.layers[textSlots[next++]].text = *text;
  if (subtext && next < textSlots.size()) spec.layers[textSlots[next++]].text = *subtext;
  if (logoAssetId) {
    for (MotionLayer& layer : spec.layers) {
      if (layer.kind != MotionLayer::Kind::image) continue;
      layer.assetId = *logoAssetId;
      break;
    }
  }
  if (colorHex) {
    for (MotionControl& control : spec.controls) {
      if (control.type != QLatin1String("color")) continue;
      if (control.id != QLatin1String("accent") && !control.id.endsWith(QLatin1String("color")))
        continue;
      control.stringValue = *colorHex;
      MotionControlTargets::apply(spec, control);
      break;
    }
  }
  return spec;
}

}  // namespace MotionTemplates
