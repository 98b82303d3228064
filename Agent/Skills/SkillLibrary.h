#pragma once
// Editorial skills: Markdown files of house doctrine the agent reads besides
// the system prompt. Two folders are scanned, the bundled ":/skills"
// resources and the user's "skills" folder in the data folder; a user file
// overrides a bundled file of the same name. Nothing is cached: every call
// rescans, so edits to skill files apply on the next call. Failures (missing
// folder, unreadable file, invalid UTF-8) contribute nothing and report
// nothing.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace SkillLibrary {

struct Skill {
  QString name;    // file name without its extension, case kept ("01-story")
  QUrl url;        // "qrc:/skills/…" for bundled files, a local file URL for user files
  QString source;  // "bundled" or "user"
  qint64 sizeBytes = 0;

  bool operator==(const Skill&) const = default;
};

// Where skills are looked for. `standard()` is the bundled resources and the
// user's data folder; tests point both elsewhere.
struct Folders {
  std::optional<QString> bundled;
  QString user;

  static Folders standard();
};

// The bundled folder (":/skills") and the user folder
// ($XDG_DATA_HOME/qor-video/skills, never created here).
std::optional<QString> bundledDirectory();
QString userDirectory();

// Every skill on disk, sorted by name (code-unit order).
QList<Skill> all(const Folders& folders = Folders::standard());

// The text of the skill `name` designates: ".md" is dropped, then the first
// skill (in name order) named exactly that or ending in "-" + that, so "story"
// finds "01-story". Case-sensitive.
std::optional<QString> read(const QString& name, const Folders& folders = Folders::standard());

// The genre pack the brief's words call for, if that skill exists.
std::optional<QString> genrePack(const QString& brief,
                                 const Folders& folders = Folders::standard());

// The plan set plus the genre pack, keeping only names that exist, in order.
QStringList planSetNames(const QString& brief, const Folders& folders = Folders::standard());

// The skill block for a run that plans a creative brief: the plan set's full
// texts, then the names of the other skills. Falls back to `leanBlock`.
QString planBlock(const QString& brief, const Folders& folders = Folders::standard());

// One line naming every skill on disk; empty when there are none.
QString leanBlock(const Folders& folders = Folders::standard());

}  // namespace SkillLibrary
