#include "Agent/Skills/SkillLibrary.h"

#include "Agent/Resources/AgentResources.h"
#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringDecoder>

namespace SkillLibrary {

namespace {

const QStringList kPlanSet = {"00-priorities", "01-story",    "02-selection",       "03-cuts",
                              "04-rhythm",     "08-ambition", "12-style-commitment"};

struct GenrePack {
  const char* name;
  QStringList triggers;
};

// In priority order; triggers are matched as substrings of the lower-cased brief.
const QList<GenrePack>& genrePacks() {
  static const QList<GenrePack> packs = {
      {"14-reference-recreation",
       {"recreate", "recreation", "remake", "like this video", "like this one", "match this",
        "same style", "in the style of", "copy this edit", "exactly like"}},
      {"11-talking-head",
       {"talking head", "talking-head", "interview", "podcast", "to camera", "piece to camera",
        "testimonial", "founder story", "vlog"}},
      {"07-genre-launch-video",
       {"launch", "product video", "announcement", "announce", "explainer", "demo video", "promo",
        "trailer", "ad "}},
      {"09-captions-type",
       {"vertical", "9:16", "short", "shorts", "reel", "reels", "tiktok", "caption"}},
  };
  return packs;
}

void scan(const QString& folder, bool bundled, QMap<QString, Skill>& into) {
  const QDir dir(folder);
  if (!dir.exists()) return;
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo& info : entries) {
    if (info.suffix().toLower() != QLatin1String("md")) continue;
    Skill skill;
    skill.name = info.completeBaseName();
    const QString path = info.absoluteFilePath();
    skill.url = path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path)
                                                  : QUrl::fromLocalFile(path);
    skill.source = bundled ? QStringLiteral("bundled") : QStringLiteral("user");
    skill.sizeBytes = info.size();
    into.insert(skill.name, skill);
  }
}

QString filePath(const QUrl& url) {
  return url.scheme() == QLatin1String("qrc") ? QStringLiteral(":") + url.path()
                                              : url.toLocalFile();
}

std::optional<QString> readUtf8(const QUrl& url) {
  QFile file(filePath(url));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  QStringDecoder decode(QStringDecoder::Utf8);
  QString text = decode(bytes);
  if (decode.hasError()) return std::nullopt;
  return text;
}

QStringList namesOf(const QList<Skill>& skills) {
  QStringList names;
  for (const Skill& s : skills) names.append(s.name);
  return names;
}

}  // namespace

Folders Folders::standard() { return {bundledDirectory(), userDirectory()}; }

std::optional<QString> bundledDirectory() {
  AgentResources::ensureLoaded();
  return QStringLiteral(":/skills");
}

QString userDirectory() { return AppPaths::dataRoot() + QStringLiteral("/skills"); }

QList<Skill> all(const Folders& folders) {
  QMap<QString, Skill> byName;  // QMap keeps code-unit order of names
  if (folders.bundled) scan(*folders.bundled, true, byName);
  scan(folders.user, false, byName);
  return byName.values();
}

std::optional<QString> read(const QString& name, const Folders& folders) {
  QString wanted = name;
  wanted.remove(QStringLiteral(".md"));
  for (const Skill& skill : all(folders)) {
    if (skill.name == wanted || skill.name.endsWith(QLatin1Char('-') + wanted))
      return readUtf8(skill.url);
  }
  return std::nullopt;
}

std::optional<QString> genrePack(const QString& brief, const Folders& folders) {
  const QString words = brief.toLower();
  const QStringList present = namesOf(all(folders));
  for (const GenrePack& pack : genrePacks()) {
    bool triggered = false;
    for (const QString& phrase : pack.triggers) {
      if (words.contains(phrase)) {
        triggered = true;
        break;
      }
    }
    if (triggered && present.contains(QString::fromLatin1(pack.name)))
      return QString::fromLatin1(pack.name);
  }
  return std::nullopt;
}

QStringList planSetNames(const QString& brief, const Folders& folders) {
  QStringList wanted = kPlanSet;
  if (const auto pack = genrePack(brief, folders)) wanted.append(*pack);
  const QStringList present = namesOf(all(folders));
  QStringList out;
  for (const QString& name : wanted) {
    if (present.contains(name)) out.append(name);
  }
  return out;
}

QString planBlock(const QString& brief, const Folders& folders) {
  QStringList blocks;
  for (const QString& name : planSetNames(brief, folders)) {
    if (const auto text = read(name, folders))
      blocks.append(QStringLiteral("### skill: ") + name + QLatin1Char('\n') + text->trimmed());
  }
  if (blocks.isEmpty()) return leanBlock(folders);

  QStringList others;
  for (const QString& name : namesOf(all(folders))) {
    if (!kPlanSet.contains(name)) others.append(name);
  }
  return QStringLiteral(
             "\nEDITORIAL DOCTRINE (loaded for the plan phase — these are the house "
             "standards; the plan must obey them and cite the priority hierarchy when "
             "trading rules off):\n") +
         blocks.join(QStringLiteral("\n\n")) +
         QStringLiteral("\n\nOther skills on disk, read on demand with read_skill: ") +
         others.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString leanBlock(const Folders& folders) {
  const QStringList names = namesOf(all(folders));
  if (names.isEmpty()) return {};
  return QStringLiteral(
             "\nEditorial skills on disk (read one with read_skill when a decision in "
             "its area comes up): ") +
         names.join(QStringLiteral(", ")) + QLatin1Char('.');
}

}  // namespace SkillLibrary
