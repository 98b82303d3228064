#pragma once
// Web fonts: the service's catalogue of families kept on this machine, and
// the families' TrueType files downloaded on demand into the fonts folder
// and registered for the process, so that text naming any catalogue family
// draws in it.
//
// The catalogue is read lazily, once per run, from "catalog.json" in the
// fonts folder or, failing that, from the copy shipped in the application's
// resources; a weekly background refresh rebuilds "catalog.json" from the
// service's metadata. Decoding is strict: one bad entry rejects a file.
//
// The service is reached at one base URL, the "qor.fonts.url" setting (the
// QOR_FONTS_URL environment variable wins; none by default, so nothing
// leaves the machine until it is set): "/metadata/fonts" for the
// catalogue, "/css2?family=…" for a stylesheet naming a font file. Font
// files are fetched only from that host (or the host named by the
// "qor.fonts.fileHost" setting or QOR_FONTS_FILE_HOST, over https), up to
// kMaxFontBytes, checked by FreeType and written atomically; a damaged
// download never stays on disk.
//
// Thread contract: catalog(), family(), closestFamilies(), isAvailable()
// and fontsDirectory() on any thread (the catalogue is guarded by its own
// mutex; callers get copies). The coroutines and registerCached() run on
// the main thread; their file checks and FreeType work go to the thread
// pool.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct ProjectState;

namespace QorFonts {

struct Axis {
  QString tag;
  double min = 0;
  double max = 0;
  bool operator==(const Axis&) const = default;
};

struct Family {
  QString family;
  std::optional<QString> category;  // as the service delivers it ("Sans Serif")
  std::optional<qint64> popularity;
  QList<int> weights;  // ascending in files the refresh writes
  bool italics = false;
  std::optional<double> width;
  std::optional<double> thickness;
  QList<Axis> axes;
  bool operator==(const Family&) const = default;

  // Every field; the optional ones only when they hold a value.
  QJsonObject toJson() const;
};

// A JSON array of families, decoded strictly: a missing required key or a
// value of the wrong type anywhere gives nothing. An empty array decodes.
std::optional<QList<Family>> decodeCatalog(const QByteArray& json);

// The catalogue: "catalog.json", else the shipped copy, else empty for the
// run (until a refresh succeeds). A copy; later changes are not seen.
QList<Family> catalog();

// The first family whose name equals `name` without regard to case. No
// other normalisation: a trailing space finds nothing.
std::optional<Family> family(const QString& name);

// Up to three catalogue names containing the first four letters of `name`
// (lower-cased), in catalogue order; none for an empty name.
QStringList closestFamilies(const QString& name);

// The fonts folder, `AppPaths::dataRoot()/fonts`, created on every call.
QString fontsDirectory();

// The service's base URL from the settings, when one is set and it is an
// https URL; plain http only to a loopback host (a stand-in on this
// computer, as the tests run).
std::optional<QUrl> serviceURL();

// Whether a catalogue file last modified at `modified` needs a refresh at
// `now`: no date, or at least seven days old (a future date is fresh).
bool isStale(const std::optional<QDateTime>& modified, const QDateTime& now);

// The catalogue built from a metadata response body (a guard prefix before
// the JSON is skipped); nothing when the body is not such JSON.
std::optional<QList<Family>> familiesFromMetadata(const QByteArray& body);

// Starts refreshCatalog() in the background when "catalog.json" is stale;
// returns at once after one file-attribute read.
void refreshCatalogIfStale();

// Fetches the metadata and, when it lists more than 500 families, writes
// "catalog.json" (atomically) and makes the next catalog() read it. True
// when the file was replaced; every failure is quiet.
QCoro::Task<bool> refreshCatalog();

// Forgets the loaded catalogue, so that the next catalog() reads the files
// again (tests; a refresh does this itself).
void reloadCatalog();

// A failure of ensure(), with its text for the user.
struct FontError {
  enum class Kind {
    unknownFamily,   // `name` and `closest`
    downloadFailed,  // `reason`
    transport,       // the network's own text in `reason`
    file,            // the file system's text in `reason`
  };
  Kind kind = Kind::downloadFailed;
  QString name;
  QStringList closest;
  QString reason;

  QString errorDescription() const;
  bool operator==(const FontError&) const = default;
};

struct Ensured {
  QList<int> weights;  // the resolved weights, ascending
  std::optional<FontError> error;
  bool ok() const { return !error.has_value(); }
};

// Larger font responses are refused (a family's file is well below this).
inline constexpr qint64 kMaxFontBytes = 32 * 1024 * 1024;
// Larger stylesheets are refused (one family's is a few kilobytes).
inline constexpr qint64 kMaxStylesheetBytes = 1024 * 1024;
// A larger metadata response is refused (the whole catalogue's is a few
// megabytes).
inline constexpr qint64 kMaxMetadataBytes = 16 * 1024 * 1024;

// The weights of a family to fetch for `requested`: each maps to the
// nearest of `available` (the earlier on a tie), [] to the first one, an
// empty `available` counting as [400]; de-duplicated and ascending.
QList<int> resolvedWeights(const QList<int>& available, const QList<int>& requested);

// The font file's name in the fonts folder: the family without spaces, "-",
// the weight, "i" when italic, ".ttf" ("NotoSerifDisplay-700i.ttf").
// Nothing when the family, spaces removed, holds a character outside
// [A-Za-z0-9_-] (such a name never becomes a path).
std::optional<QString> fontFileName(const QString& family, int weight, bool italic);

// Downloads (when missing) and registers the files of `family` (any letter
// case) at the resolved weights, upright and, when asked and the family has
// them, italic. Files already present are registered without a request.
// After at least one download the renderer's text caches are emptied.
QCoro::Task<Ensured> ensure(QString family, QList<int> weights, bool italic);

// Registers every ".ttf" file (any case) in the fonts folder. Never fails.
void registerCached();

// Removes the files that ensure() and registerCached() registered from the
// font database, forgets them and empties the renderer's text caches, so
// that the next call registers the fonts folder's files afresh (tests,
// which empty the folder between cases). Main thread.
void forgetRegistered();

// Whether `name` can be drawn now: a family the font database lists (any
// letter case; registered files included), or a face's full or PostScript
// name.
bool isAvailable(const QString& name);

// Fetches, one after another, weights 400 and 700 of every family the
// document's motion layers name that is not available; failures ignored.
QCoro::Task<void> ensureFamilies(ProjectState document);

}  // namespace QorFonts
