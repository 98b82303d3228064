#pragma once
// Fixtures of the web-font tests: a catalogue written into the fonts
// folder, Debian font files as the service's payload (one renamed so that
// the machine does not know its family), and a stand-in service that
// answers stylesheets and font files.

#include "Engine/Typography/QorFonts.h"
#include "support/MediaFiles.h"
#include "support/StandInBackend.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

namespace FontFixtures {

inline QString dejavu(const QString& file) {
  return QStringLiteral("/usr/share/fonts/truetype/dejavu/") + file;
}

inline QByteArray fileBytes(const QString& path) { return MediaFiles::readAll(path); }

// A DejaVu font whose names read "Vellum" instead of "DejaVu" (the same
// length, in the ASCII and UTF-16 name records): a family this machine has
// not installed.
inline QByteArray vellum(const QString& dejavuFile) {
  QByteArray bytes = fileBytes(dejavu(dejavuFile));
  bytes.replace(QByteArray("DejaVu"), QByteArray("Vellum"));
  bytes.replace(QByteArray("\0D\0e\0j\0a\0V\0u", 12), QByteArray("\0V\0e\0l\0l\0u\0m", 12));
  return bytes;
}

inline QorFonts::Family family(const QString& name, QList<int> weights, bool italics = false,
                               const QString& category = QStringLiteral("Sans Serif")) {
  QorFonts::Family f;
  f.family = name;
  f.weights = std::move(weights);
  f.italics = italics;
  f.category = category;
  return f;
}

// Writes `families` as "catalog.json" and makes the next catalog() read it.
inline void useCatalog(const QList<QorFonts::Family>& families) {
  QJsonArray array;
  for (const QorFonts::Family& f : families) array.append(f.toJson());
  QFile file(QorFonts::fontsDirectory() + QStringLiteral("/catalog.json"));
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
  file.close();
  QorFonts::reloadCatalog();
}

// The fonts folder of this process as a fresh install has it, on entry and
// again on exit: no files in it (the catalogue then reads the shipped copy),
// none of its fonts registered, the renderer's text caches empty. A test
// that downloads, writes or registers web fonts holds one, so that the
// families it adds are not there for the next test in the process.
class FreshFontsFolder {
 public:
  FreshFontsFolder() { clear(); }
  ~FreshFontsFolder() { clear(); }
  FreshFontsFolder(const FreshFontsFolder&) = delete;
  FreshFontsFolder& operator=(const FreshFontsFolder&) = delete;

  static void clear() {
    QDir folder(QorFonts::fontsDirectory());
    for (const QString& name :
         folder.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
      folder.remove(name);
    QorFonts::forgetRegistered();
    QorFonts::reloadCatalog();
  }
};

// Serves "/css2?family=<Name+With+Pluses>:…wght@<w>" for every family of
// `files` (file stem "<Name>-<w>[i]" → bytes): a stylesheet naming
// "/files/<stem>.ttf" on the stand-in, and the file itself.
inline void serveFonts(StandInBackend& service, const QHash<QString, QByteArray>& files) {
  const QString base = service.url().toString();
  service.setHandler(QStringLiteral("/css2"), [base, files](const StandInBackend::Request& r) {
    static const QRegularExpression form(
        QStringLiteral("^family=([^:]+):(ital,wght@1,|wght@)(\\d+)$"));
    const QRegularExpressionMatch m = form.match(r.query);
    if (!m.hasMatch()) return StandInBackend::Reply::text(400, "bad request");
    const QString stem = m.captured(1).remove(u'+') + u'-' + m.captured(3) +
                         (m.captured(2).startsWith(u'i') ? QStringLiteral("i") : QString());
    if (!files.contains(stem)) return StandInBackend::Reply::text(404, "no such family");
    const QByteArray css =
        "@font-face { font-family: 'x'; src: url(" +
        (base + QStringLiteral("/files/") + stem + QStringLiteral(".ttf")).toUtf8() +
        ") format('truetype'); }\n";
    return StandInBackend::Reply::text(200, css);
  });
  for (auto it = files.begin(); it != files.end(); ++it)
    service.setHandler(QStringLiteral("/files/") + it.key() + QStringLiteral(".ttf"),
                       [bytes = it.value()](const StandInBackend::Request&) {
                         return StandInBackend::Reply::text(200, bytes);
                       });
}

}  // namespace FontFixtures

namespace FontFixtures {

// Writes a copy of `dejavuFile` whose family reads `six` (six characters)
// in place of "DejaVu" into the fonts folder; registerCached() then makes
// it available. Returns the new family name ("Fam001 Serif").
inline QString installRenamed(const QString& six, const QString& dejavuFile, int weight) {
  QByteArray bytes = fileBytes(dejavu(dejavuFile));
  const QByteArray to = six.toLatin1();
  QByteArray to16;
  for (char c : to) to16.append('\0').append(c);
  bytes.replace(QByteArray("DejaVu"), to);
  bytes.replace(QByteArray("\0D\0e\0j\0a\0V\0u", 12), to16);
  const QString family =
      six + (dejavuFile.contains(QLatin1String("Serif")) ? QStringLiteral(" Serif")
                                                         : QStringLiteral(" Sans"));
  QFile out(QorFonts::fontsDirectory() + u'/' + QString(family).remove(u' ') + u'-' +
            QString::number(weight) + QStringLiteral(".ttf"));
  out.open(QIODevice::WriteOnly | QIODevice::Truncate);
  out.write(bytes);
  return family;
}

}  // namespace FontFixtures
