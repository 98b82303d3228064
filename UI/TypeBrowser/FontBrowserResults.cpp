#include "UI/TypeBrowser/FontBrowserResults.h"

#include <QSet>

#include <algorithm>

namespace FontBrowserResults {

const QStringList& fontPack() {
  static const QStringList pack{
      QStringLiteral("Inter"),          QStringLiteral("Inter Display"),
      QStringLiteral("JetBrains Mono"), QStringLiteral("Noto Sans"),
      QStringLiteral("Noto Serif"),     QStringLiteral("Noto Serif Display"),
      QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans"),
      QStringLiteral("DejaVu Serif"),   QStringLiteral("DejaVu Sans Mono")};
  return pack;
}

const QStringList& categories() {
  static const QStringList chips{QStringLiteral("display"), QStringLiteral("sans-serif"),
                                 QStringLiteral("serif"), QStringLiteral("handwriting"),
                                 QStringLiteral("monospace")};
  return chips;
}

bool inCategory(const std::optional<QString>& familyCategory, const QString& chip) {
  if (!familyCategory) return false;
  QString normal = familyCategory->trimmed().toLower();
  normal.replace(u' ', u'-');
  return normal == chip;
}

QList<Row> results(const QString& query, const std::optional<QString>& category,
                   const QList<QorFonts::Family>& catalog, const QStringList& installed) {
  QString key = query;
  while (!key.isEmpty() && (key.front() == u' ' || key.front() == u'\t')) key.remove(0, 1);
  while (!key.isEmpty() && (key.back() == u' ' || key.back() == u'\t')) key.chop(1);
  key = key.toLower();
  const auto matches = [&key](const QString& name) {
    return key.isEmpty() || name.toLower().contains(key);
  };
  const QSet<QString> installedSet(installed.begin(), installed.end());
  QHash<QString, const QorFonts::Family*> byLowerName;
  for (const QorFonts::Family& f : catalog) {
    const QString lower = f.family.toLower();
    if (!byLowerName.contains(lower)) byLowerName.insert(lower, &f);
  }

  QList<Row> rows;
  QSet<QString> listed;
  const auto add = [&](const QString& name, const std::optional<QString>& cat, bool isInstalled) {
    if (rows.size() >= kMaxRows || listed.contains(name)) return;
    listed.insert(name);
    rows.append({name, cat, isInstalled});
  };

  if (!category || *category == QLatin1String("display")) {
    for (const QString& name : fontPack()) {
      if (!matches(name)) continue;
      const QorFonts::Family* entry = byLowerName.value(name.toLower());
      if (category && !(entry && inCategory(entry->category, *category))) continue;
      add(name, entry ? entry->category : std::nullopt, true);
    }
  }
  for (const QorFonts::Family& f : catalog) {
    if (category && !inCategory(f.category, *category)) continue;
    if (!matches(f.family)) continue;
    add(f.family, f.category, installedSet.contains(f.family));
  }
  if (!category) {
    QStringList system = installed;
    std::sort(system.begin(), system.end());
    for (const QString& name : system)
      if (matches(name)) add(name, std::nullopt, true);
  }
  return rows;
}

}  // namespace FontBrowserResults
