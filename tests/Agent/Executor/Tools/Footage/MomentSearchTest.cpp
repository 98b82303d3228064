// The moment search and "find_moments": search terms and spoken windows,
// how evidence of names, pictures, words and Vavoz drives folds into ranked
// moments, transcription on demand (and Stop during it), the notes, and the
// rows and coverage the tool answers with.

#include "Agent/Executor/Tools/Footage/MomentSearch.h"
#include "Agent/Executor/Tools/Footage/MomentTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/ToolCallRules.h"
#include "Engine/Footage/FootageNotes.h"
#include "Engine/Library/LibrarySearch.h"
#include "Engine/Sources/Vavoz.h"
#include "Platform/Keychain/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Platform/Volumes.h"
#include "support/MediaFiles.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <chrono>

namespace {

using namespace tooltest;
using MomentSearch::Moment;
using MomentSearch::SpokenHit;

Transcript wordsAt(std::initializer_list<std::tuple<const char*, double, double>> words) {
  Transcript t;
  for (const auto& [text, start, end] : words) {
    t.words.append({QString::fromUtf8(text), start, end, std::nullopt});
    t.text += QString::fromUtf8(text) + QLatin1Char(' ');
  }
  return t;
}

TEST(MomentTerms, DescriptionsGiveTheirContentWords) {
  const struct {
    const char* query;
    QStringList terms;
  } cases[] = {
      {"Where she talks about the new product launch", {"new", "product", "launch"}},
      {"AI & ML, in 4K", {}},
      {"e-mail", {"mail"}},
      {"don't", {"don"}},
      {"Surf, SURF and surfing at Café Nørd", {"surf", "surf", "surfing", "café", "nørd"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(MomentSearch::searchTerms(QString::fromUtf8(c.query)), c.terms);
  }
}

TEST(MomentTerms, WindowsAreConsecutiveAndUnderEightSeconds) {
  const Transcript t =
      wordsAt({{"Alpha", 0, 0.5}, {"beta", 3, 3.5}, {"gamma", 7.4, 7.9}, {"delta.", 7.9, 8.2}});
  // The fourth word ends 8.2 s after the first began: it opens a window.
  EXPECT_EQ(MomentSearch::spokenHits({"alpha", "delta"}, t, 5),
            (QList<SpokenHit>{{0, 7.9, "Alpha beta gamma", 1, {"alpha"}},
                              {7.9, 8.2, "delta.", 1, {"delta"}}}));
  // A word longer than a window is a window of its own.
  const Transcript longWord = wordsAt({{"hmmmm", 0, 9}, {"launch", 9.5, 10}});
  EXPECT_EQ(MomentSearch::spokenHits({"hmmmm"}, longWord, 5),
            (QList<SpokenHit>{{0, 9, "hmmmm", 1, {"hmmmm"}}}));
}

TEST(MomentTerms, HitsMatchStemsAndRankByMatchedTerms) {
  const Transcript t = wordsAt({{"Our", 10, 10.5},
                                {"internet", 11, 11.5},
                                {"cars!", 12, 12.5},
                                {"Launch,", 40, 40.5},
                                {"carpet", 41, 42},
                                {"$interview", 90, 90.5},
                                {"interval", 91, 91.5},
                                {"car", 92, 92.5},
                                {"(launch)", 93, 94}});
  const QStringList terms{"interview", "car", "launch"};
  const QList<SpokenHit> hits = MomentSearch::spokenHits(terms, t, 5);
  ASSERT_EQ(hits.size(), 3);
  // 3 terms at 90 s, then 2 at 10 s and 2 at 40 s in time order; a currency
  // sign is not trimmed, so "$interview" matches nothing (but "interval"
  // shares the stem "inter").
  EXPECT_EQ(hits[0].start, 90);
  EXPECT_EQ(hits[0].matchedTerms, terms);
  EXPECT_EQ(hits[1].start, 10);
  EXPECT_EQ(hits[1].matchedTerms, (QStringList{"interview", "car"}));
  EXPECT_EQ(hits[2].start, 40);
  EXPECT_EQ(hits[2].matchedTerms, (QStringList{"car", "launch"}));
  EXPECT_EQ(MomentSearch::spokenHits(terms, t, 1).size(), 1);
  EXPECT_TRUE(MomentSearch::spokenHits(terms, t, 0).isEmpty());
  EXPECT_TRUE(MomentSearch::spokenHits({}, t, 5).isEmpty());
  EXPECT_TRUE(MomentSearch::spokenHits(terms, Transcript{}, 5).isEmpty());
  // A term listed twice counts twice.
  const QList<SpokenHit> twice = MomentSearch::spokenHits({"car", "car"}, t, 1);
  ASSERT_EQ(twice.size(), 1);
  EXPECT_EQ(twice[0].matched, 2);
  EXPECT_EQ(twice[0].matchedTerms, (QStringList{"car", "car"}));
}

TEST(MomentTerms, StemsMatchTheWordLoweredAndTrimmedInAnyScript) {
  const struct {
    const char* word;
    const char* term;
    bool matches;
  } cases[] = {
      {"CARS!", "car", true},
      {"--launch--", "launch", true},
      {"$launch", "launch", false},  // a currency sign is not punctuation
      {"...", "car", false},
      {"\u00abN\u00f8rdic\u00bb", "n\u00f8rd", true},  // guillemets trimmed, non-ASCII head
      {"\u00c9COLE", "\u00e9cole", true},
      {"Stra\u00dfe,", "stra\u00dfe", true},
      // Lowering the dotted capital I gives two characters: no plain "i".
      {"\u0130stanbul", "istanbul", false},
      {"Abcdefghijk\u00e9", "abcdefgh", true},  // ASCII head, the rest beyond it
      {"Abcd", "abcdefgh", false},              // shorter than the stem
      // Five characters outside the basic plane: a stem of ten UTF-16 units.
      {"\U00020000\U00020001\U00020002\U00020003\U00020004x",
       "\U00020000\U00020001\U00020002\U00020003\U00020004", true},
      {"\U00020000\U00020001\U00020002\U00020003x",
       "\U00020000\U00020001\U00020002\U00020003\U00020004", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const Transcript t = wordsAt({{c.word, 1, 1.5}});
    EXPECT_EQ(MomentSearch::spokenHits({QString::fromUtf8(c.term)}, t, 5).size(),
              c.matches ? 1 : 0);
  }
}

// A gate the stand-in transcriptions wait at.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// The search's neighbours stood in: files of sources, picture hits,
// transcripts in a map, transcriptions that fill it.
const QString kModelsNotInstalled = QStringLiteral(
    "Search by picture is off: its models are not installed on this computer. Results are from "
    "words only; the user can install the models in Settings.");

struct Moments : EditToolTest {
  QTemporaryDir dir;
  QHash<QString, QList<MediaSources::File>> listing;  // by source path
  SourceIndexer::Coverage covered;
  QList<double> hurried;
  bool installed = true;
  bool installing = false;
  std::optional<QString> installFailure;
  QList<VisualSearch::Hit> sourceHits, libraryHits;
  QList<int> sourceLimits, libraryLimits;
  QSet<QUrl> indexed;
  QHash<QUrl, Transcript> cache;
  QHash<QUrl, Transcript> spokenLater;  // what a transcription writes
  QSet<QUrl> failing;
  QList<QUrl> transcribing;
  int running = 0;  // transcriptions under way
  bool holdTranscriptions = false;
  Gate gate;

  void SetUp() override {
    EditToolTest::SetUp();
    MomentSearch::Services s;
    s.files = [this](const MediaSource& source) { return listing.value(source.path); };
    s.coverage = [this](const QList<MediaSource>&) { return covered; };
    s.hurry = [this](double seconds) { hurried.append(seconds); };
    s.modelsInstalled = [this] { return installed; };
    s.modelsInstalling = [this] { return installing; };
    s.modelsFailure = [this] { return installFailure; };
    s.sourceSearch = [this](QString, QList<MediaSource>, int limit, int) {
      sourceLimits.append(limit);
      return sourceHits;
    };
    s.librarySearch = [this](QString, QList<QUrl>, int limit, int) {
      libraryLimits.append(limit);
      return libraryHits;
    };
    s.indexed = [this](const QUrl& url) { return indexed.contains(url); };
    s.cachedTranscript = [this](const QUrl& url) -> std::optional<Transcript> {
      if (cache.contains(url)) return cache.value(url);
      return std::nullopt;
    };
    s.transcribe = [this](QUrl url) -> QCoro::Task<Result<Transcript>> {
      transcribing.append(url);
      ++running;
      if (holdTranscriptions) {
        co_await qCoro(&gate, &Gate::opened);
      } else {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
      }
      --running;
      if (failing.contains(url)) co_return QorError::hostedFailed(QStringLiteral("no audio"));
      const Transcript t = spokenLater.value(url);
      cache.insert(url, t);
      co_return t;
    };
    tools().momentSearch = s;
  }
  void TearDown() override {
    // Held transcriptions end before the fixture does.
    emit gate.opened();
    TestSupport::waitUntil([this] { return running == 0; });
    EditToolTest::TearDown();
  }

  QString folder(const QString& name) {
    const QString path = dir.filePath(name);
    QDir().mkpath(path);
    return path;
  }
  MediaSource source(const QString& name, MediaSource::Kind kind = MediaSource::Kind::folder) {
    MediaSource s;
    s.kind = kind;
    s.name = name;
    s.path = folder(name);
    return s;
  }
  static MediaSources::File file(const QString& path, bool placeholder = false) {
    MediaSources::File f;
    f.path = path;
    f.size = 1000;
    f.isPlaceholder = placeholder;
    return f;
  }
  void document(const QList<MediaSource>& sources, const QList<MediaAsset>& library = {}) {
    ProjectState s;
    s.sources = sources;
    s.library = library;
    load(s);
  }
  MomentSearch::Found search(const QString& description, bool transcribe = false,
                             std::optional<QString> said = std::nullopt, int limit = 10,
                             std::optional<QString> sourceName = std::nullopt) {
    return AgentTestSupport::await(MomentSearch::moments(tools().momentSearch, &store, description,
                                                         said, limit, transcribe, sourceName));
  }
};

TEST_F(Moments, NamesQualifyByHalfTheirStems) {
  MediaSource card = source("Card");
  listing[card.path] = {
      file(card.path + "/Surfing/wave.mov"), file(card.path + "/Surfing/still.JPG"),
      file(card.path + "/Surfing/surf.wav"), file(card.path + "/Surfing/cloud.mov", true),
      file(card.path + "/Interviews/talk.mp4")};
  document({card});
  installed = false;
  const MomentSearch::Found found = search("surfing at sunset");
  ASSERT_EQ(found.moments.size(), 1);
  const Moment& m = found.moments[0];
  EXPECT_EQ(m.url, QUrl::fromLocalFile(card.path + "/Surfing/wave.mov"));
  EXPECT_EQ(m.source, "Card");
  EXPECT_EQ(m.start, 0);
  EXPECT_EQ(m.end, 6);
  EXPECT_EQ(m.peak, 1);
  EXPECT_DOUBLE_EQ(m.score, 0.12);
  EXPECT_EQ(m.why, QStringList{"named: wave"});
  EXPECT_EQ(m.said, std::nullopt);
  // Models missing: the first note says so.
  EXPECT_EQ(found.notes, QStringList{kModelsNotInstalled});

  // Four stems need two of them in the relative path; the source's own
  // folder name does not count.
  listing[card.path] = {file(card.path + "/beach/dog.mov"), file(card.path + "/beach/dog run.mov")};
  EXPECT_EQ(search("card beach running").moments.size(), 2);   // 1 of 3 (beach)
  EXPECT_EQ(search("card beach run dogs").moments.size(), 1);  // 2 of 4 only for "dog run"
}

TEST_F(Moments, SpokenHitsFoldIntoTheMomentOfTheirSecond) {
  const struct {
    const char* name;
    double at;
    int moments;
  } cases[] = {{"in the name moment's first second", 0.4, 1}, {"later", 2.4, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaSource card = source("Card");
    const QUrl wave = QUrl::fromLocalFile(card.path + "/Surfing/wave.mov");
    listing[card.path] = {file(wave.toLocalFile())};
    document({card});
    cache[wave] = wordsAt({{"Great", c.at, c.at + 0.3}, {"surfing!", c.at + 0.3, c.at + 0.9}});
    const MomentSearch::Found found = search("surfing at sunset");
    ASSERT_EQ(found.moments.size(), c.moments);
    if (c.moments == 1) {
      const Moment& m = found.moments[0];
      EXPECT_EQ(m.start, 0);
      EXPECT_EQ(m.end, 6);
      EXPECT_EQ(m.peak, 1);
      EXPECT_DOUBLE_EQ(m.score, 0.15 + 0.02);  // the spoken 0.12 + 0.03, then + 0.02
      EXPECT_EQ(m.why, (QStringList{"named: wave", "says: surfing"}));
      EXPECT_EQ(m.said, "Great surfing!");
    } else {
      EXPECT_EQ(found.moments[0].start, c.at);  // the spoken one scores higher
      EXPECT_EQ(found.moments[0].source, "Card");
      EXPECT_EQ(found.moments[1].why, QStringList{"named: wave"});
    }
  }
}

TEST_F(Moments, PicturesMergeOrDropByFileAndSecond) {
  MediaSource card = source("Card");
  const QUrl wave = QUrl::fromLocalFile(card.path + "/Surfing/wave.mov");
  listing[card.path] = {file(wave.toLocalFile())};
  MediaAsset lib = asset("lib.mov", 30);
  indexed.insert(lib.url);
  indexed.insert(wave);
  document({card}, {lib});
  sourceHits = {{wave, 0.5, 3, 0.4f, 1.5}};
  libraryHits = {{wave, 0.2, 2, 0.9f, 1}, {lib.url, 4, 8, 0.3f, 5}};
  const MomentSearch::Found found = search("surfing", false, std::nullopt, 4);
  EXPECT_EQ(sourceLimits, QList<int>{12});
  EXPECT_EQ(libraryLimits, QList<int>{8});
  ASSERT_EQ(found.moments.size(), 2);
  // The source hit in the named file's first second joins its moment; the
  // library hit of the same second is dropped, not merged.
  EXPECT_EQ(found.moments[0].url, wave);
  EXPECT_NEAR(found.moments[0].score, 0.4 + 0.02, 1e-6);
  EXPECT_EQ(found.moments[0].why, (QStringList{"named: wave", "looks like: surfing"}));
  EXPECT_EQ(found.moments[0].end, 6);
  EXPECT_EQ(found.moments[1].source, "library");
  EXPECT_EQ(found.moments[1].peak, 5);
  EXPECT_TRUE(found.notes.isEmpty());
}

TEST_F(Moments, TranscribesTheEightBestFilesAndCountsThoseThatSucceeded) {
  MediaSource card = source("Card");
  QList<QUrl> urls;
  for (int i = 0; i < 11; ++i) {
    urls.append(QUrl::fromLocalFile(card.path + QStringLiteral("/launch/c%1.mov").arg(i)));
    listing[card.path].append(file(urls.last().toLocalFile()));
    spokenLater[urls.last()] = wordsAt({{"the", 3, 3.2}, {"launch", 3.2, 4}});
  }
  document({card});
  failing = {urls[1], urls[5]};
  const MomentSearch::Found found = search("launch", true, std::nullopt, 30);
  EXPECT_EQ(transcribing, urls.mid(0, 8));
  EXPECT_TRUE(found.notes.contains("Transcribed 6 candidate clips for the words."));
  // The six transcribed files now also have their spoken moment at 3 s.
  int spoken = 0;
  for (const Moment& m : found.moments)
    if (m.said) {
      ++spoken;
      EXPECT_EQ(m.start, 3);
      EXPECT_EQ(m.why, QStringList{"says: launch"});
      EXPECT_FALSE(failing.contains(m.url));
    }
  EXPECT_EQ(spoken, 6);

  // One file: no plural; without word terms nothing is transcribed.
  transcribing.clear();
  failing.clear();
  cache.clear();
  listing[card.path] = {file(urls[0].toLocalFile())};
  EXPECT_TRUE(search("launch", true).notes.contains("Transcribed 1 candidate clip for the words."));
  transcribing.clear();
  cache.clear();
  search("the", true);
  EXPECT_TRUE(transcribing.isEmpty());
}

TEST_F(Moments, StopDuringTranscriptionsEndsTheCall) {
  MediaSource card = source("Card");
  const QUrl clip = QUrl::fromLocalFile(card.path + "/launch.mov");
  listing[card.path] = {file(clip.toLocalFile())};
  document({card});
  holdTranscriptions = true;
  auto stop = std::make_shared<CancelSignal>();
  QCoro::Task<ToolResult> call = [&]() {
    const ToolCallCancel::Scope scope(stop);
    return ToolDispatch::run(context(), "find_moments",
                             {{"query", "launch"}, {"transcribe", true}});
  }();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return transcribing.size() == 1; }));
  stop->cancel();
  const QJsonObject result = AgentTestSupport::await(std::move(call)).json.toObject();
  EXPECT_EQ(result, err("Stopped while transcribing"));
  EXPECT_EQ(store.undoStack().size(), 0);
  EXPECT_EQ(ToolCallRules::sequentialSeconds("find_moments"), 600);
  EXPECT_EQ(ToolCallRules::sequentialSeconds("assemble_from_story"), 600);
}

TEST_F(Moments, NotesTellWhatCouldNotBeSeen) {
  MediaSource card = source("Card");
  document({card});
  covered = {50, 100};  // 40 done and 10 skipped of 100 found
  MomentSearch::Found found = search("anything");
  EXPECT_EQ(hurried, QList<double>{120});
  EXPECT_EQ(found.notes, QStringList{"Looked at 50 of 100 files on the attached sources so far; "
                                     "results improve as the rest lands."});
  covered = {100, 100};
  hurried.clear();
  EXPECT_TRUE(search("anything").notes.isEmpty());
  EXPECT_TRUE(hurried.isEmpty());

  // A source whose folder is gone is out of scope; with no library video
  // the last note says there is nothing to search.
  card.path = dir.filePath("unplugged");
  document({card}, {asset("voice.wav", 5, false)});
  installed = false;
  found = search("anything");
  ASSERT_EQ(found.notes.size(), 2);
  EXPECT_EQ(found.notes[1],
            "Nothing to search: no footage in the library and no source attached. attach_source a "
            "drive or folder first.");
}

TEST_F(Moments, SourceNamesNarrowTheSources) {
  MediaSource a = source("Shoot A"), b = source("Shoot B");
  listing[a.path] = {file(a.path + "/launch.mov")};
  listing[b.path] = {file(b.path + "/launch.mov")};
  document({a, b});
  EXPECT_EQ(search("launch", false, std::nullopt, 10, QString()).moments.size(), 2);
  const auto only = search("launch", false, std::nullopt, 10, QStringLiteral("shoot b"));
  ASSERT_EQ(only.moments.size(), 1);
  EXPECT_EQ(only.moments[0].source, "Shoot B");
  EXPECT_EQ(search("launch", false, std::nullopt, 10, a.path).moments[0].source, "Shoot A");
  EXPECT_TRUE(search("launch", false, std::nullopt, 10, QStringLiteral("C")).moments.isEmpty());
}

TEST(MomentVavozFiles, AssetPathsStayInsideTheirMount) {
  QTemporaryDir dir;
  const QString mount = dir.filePath("media/u/Drive");
  QDir().mkpath(mount + "/shots");
  QDir().mkpath(dir.filePath("media/etc"));
  QDir().mkpath(dir.filePath("outside"));
  for (const QString& f :
       {mount + "/shots/a.mov", dir.filePath("media/etc/x"), dir.filePath("outside/secret.mov")})
    MediaFiles::writeAll(f, "x");
  QFile::link(dir.filePath("outside/secret.mov"), mount + "/shots/link.mov");
  QFile::link(dir.filePath("outside"), mount + "/away");
  QFile::link(mount + "/shots/a.mov", mount + "/same.mov");
  const struct {
    const char* path;
    std::optional<QString> want;
  } cases[] = {
      {"/shots/a.mov", mount + "/shots/a.mov"},
      {"shots/a.mov", mount + "/shots/a.mov"},
      {"same.mov", mount + "/same.mov"},  // a link that stays inside the mount
      {"../../etc/x", std::nullopt},
      {"shots/../../../etc/x", std::nullopt},
      {"shots/link.mov", std::nullopt},
      {"away/secret.mov", std::nullopt},
      {"shots/missing.mov", std::nullopt},
      {"shots", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Vavoz::Asset asset;
    asset.path = QString::fromUtf8(c.path);
    const std::optional<QUrl> url = LibrarySearch::fileOnDrive(mount, asset);
    EXPECT_EQ(url ? std::optional<QString>(url->toLocalFile()) : std::nullopt, c.want);
  }
  EXPECT_EQ(LibrarySearch::fileOnDrive(std::nullopt, Vavoz::Asset{}), std::nullopt);
  // A mount reached through a link keeps its own name for its files.
  const QString linked = dir.filePath("linked");
  QFile::link(mount, linked);
  Vavoz::Asset inside;
  inside.path = QStringLiteral("shots/a.mov");
  EXPECT_EQ(LibrarySearch::fileOnDrive(linked, inside),
            QUrl::fromLocalFile(linked + "/shots/a.mov"));
}

TEST_F(Moments, VavozAssetsOnTheMountedDriveJoinTheMoments) {
  const QString media = folder("media/u");
  const Volumes::ScopedLayout layout({{media}, dir.filePath("mounts")});
  const QString mount = media + "/Archive";
  QDir().mkpath(mount + "/shots");
  QDir().mkpath(dir.filePath("media/etc"));
  MediaFiles::writeAll(mount + "/shots/a.mov", "x");
  MediaFiles::writeAll(mount + "/shots/b.mov", "x");
  MediaFiles::writeAll(dir.filePath("secret.mov"), "x");
  QFile::link(dir.filePath("secret.mov"), mount + "/shots/link.mov");

  UserDefaults defaults(dir.filePath("defaults.conf"));
  SecretStore secrets(SecretStore::Backend::File, dir.filePath("secrets.json"),
                      Vavoz::kSecretService);
  StandInBackend backend;
  defaults.setString(Vavoz::kURLKey, backend.url().toString());
  defaults.setData(Vavoz::kDrivesKey,
                   R"([{"id":"d1","name":"Archive"},{"id":"d2","name":"Gone"}])");
  Vavoz vavoz({.secrets = &secrets,
               .defaults = &defaults,
               .isMountPoint = [&](const QString& path) { return path == mount; }});
  ASSERT_TRUE(QCoro::waitFor(vavoz.store("key")));
  tools().momentSearch.vavoz = &vavoz;
  backend.enqueue(
      "/search",
      StandInBackend::Reply::json(
          200,
          QJsonArray{
              QJsonObject{{"id", "1"}, {"path", "/shots/a.mov"}, {"type", "video"}, {"score", 0.6}},
              QJsonObject{{"id", "2"}, {"path", "../../etc/x.mov"}, {"type", "video"}},
              QJsonObject{{"id", "3"}, {"path", "shots/link.mov"}, {"type", "video"}},
              QJsonObject{{"id", "4"}, {"path", "shots/missing.mov"}, {"type", "video"}},
              QJsonObject{{"id", "5"}, {"path", "shots/b.mov"}, {"type", "video"}}}));
  MediaFiles::writeAll(dir.filePath("media/etc/x.mov"), "x");

  MediaSource drive;
  drive.kind = MediaSource::Kind::vavoz;
  drive.name = "Archive";
  drive.path = mount;
  document({drive});
  installed = false;
  const MomentSearch::Found found = search("harbour at dawn");
  ASSERT_EQ(backend.requests("/search").size(), 1);  // only the mounted drive is asked
  EXPECT_EQ(backend.requests("/search")[0].json().value("limit").toInt(), 8);
  ASSERT_EQ(found.moments.size(), 2);
  EXPECT_EQ(found.moments[0].url, QUrl::fromLocalFile(mount + "/shots/a.mov"));
  EXPECT_EQ(found.moments[0].score, 0.6);
  EXPECT_EQ(found.moments[0].why, QStringList{"Vavoz: harbour at dawn"});
  EXPECT_EQ(found.moments[0].source, "Archive");
  EXPECT_EQ(found.moments[0].end, 0);
  EXPECT_EQ(found.moments[1].url, QUrl::fromLocalFile(mount + "/shots/b.mov"));
  EXPECT_EQ(found.moments[1].score, 0.1);
}

struct FindMoments : Moments {
  QJsonObject find(QJsonObject input) { return run("find_moments", input); }
};

TEST_F(FindMoments, LimitsAndBlankQueries) {
  MediaSource card = source("Card");
  for (int i = 0; i < 40; ++i)
    listing[card.path].append(file(card.path + QStringLiteral("/launch%1.mov").arg(i)));
  document({card});
  const struct {
    QJsonValue limit;
    qsizetype rows;
  } cases[] = {{0, 1}, {-4, 1}, {100, 30}, {"5", 10}, {QJsonValue::Undefined, 10}, {7.9, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit.toVariant().toString().toStdString());
    QJsonObject input{{"query", "  launch\n"}};
    if (!c.limit.isUndefined()) input.insert("limit", c.limit);
    const QJsonObject out = find(input);
    EXPECT_EQ(out.value("moments").toArray().size(), c.rows);
    EXPECT_EQ(out.value("query"), "launch");
  }
  EXPECT_EQ(find({{"query", " \n "}}), err("query required"));
  EXPECT_EQ(find({{"query", 3}}), err("query required"));
}

TEST_F(FindMoments, RowsRoundAndCarryIdsSaidAndNotes) {
  MediaSource card = source("Card");
  const QString onCard = card.path + "/harbour.mov", inLibrary = card.path + "/pier.mov";
  MediaFiles::writeAll(onCard, "x");
  MediaFiles::writeAll(inLibrary, "x");
  MediaAsset pier = asset("pier.mov", 30);
  pier.url = QUrl::fromLocalFile(inLibrary);
  MediaAsset still = asset("photo.jpg", 0);
  still.isImage = true;
  document({card}, {pier, still});
  sourceHits = {{QUrl::fromLocalFile(onCard), 12.3456, 15.0, 0.87654f, 13.0},
                {QUrl::fromLocalFile(inLibrary), 2, 4, 0.5f, 3}};
  cache[QUrl::fromLocalFile(inLibrary)] = wordsAt({{"the", 2.1, 2.3}, {"harbour", 2.3, 3}});

  for (const qsizetype length : {250, 200}) {
    SCOPED_TRACE(length);
    FootageNotes::Notes notes;
    notes.path = onCard;
    notes.intelligence = FootageNotes::Intelligence{};
    notes.intelligence->summary = QString(length, u'n');
    FootageNotes::write(notes, QUrl::fromLocalFile(onCard));
    const QJsonObject out = find({{"query", "harbour"}});
    const QJsonArray rows = out.value("moments").toArray();
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(first.value("path"), onCard);
    EXPECT_EQ(first.value("name"), "harbour.mov");
    EXPECT_EQ(first.value("source"), "Card");
    EXPECT_TRUE(first.value("mediaId").isNull());
    EXPECT_EQ(first.value("startSec"), 12.35);
    EXPECT_EQ(first.value("endSec"), 15);
    EXPECT_EQ(first.value("score"), 0.877);
    EXPECT_FALSE(first.contains("said"));
    EXPECT_EQ(first.value("notes"), QString(std::min<qsizetype>(length, 200), u'n'));
    // Found on the source, but the file is a library asset: it has its id.
    const QJsonObject second = rows[1].toObject();
    EXPECT_EQ(second.value("mediaId"), idOf(pier.id));
    EXPECT_EQ(second.value("said"), "the harbour");
    EXPECT_FALSE(second.contains("notes"));
    EXPECT_EQ(out.value("coverage").toObject().value("library"), 1);
    EXPECT_FALSE(out.contains("note"));
  }
}

TEST_F(Moments, TheNoteSaysWhetherTheModelsAreMissingInstallingOrTheFilesIndexing) {
  MediaSource card = source("Card");
  listing[card.path] = {file(card.path + "/a.mov"), file(card.path + "/b.mov")};
  document({card});
  struct Case {
    const char* name;
    bool installed, installing;
    std::optional<QString> failure;
    SourceIndexer::Coverage covered;
    QStringList notes;
  };
  const QString indexing = QStringLiteral(
      "Looked at 1 of 2 files on the attached sources so far; results improve as the rest lands.");
  const Case cases[] = {
      {"not installed, nothing runs", false, false, {}, {2, 2}, {kModelsNotInstalled}},
      {"the last install failed",
       false,
       false,
       QStringLiteral("the host refused the download"),
       {2, 2},
       {"Search by picture is off: its models are not installed on this computer (the last "
        "install failed: the host refused the download). Results are from words only; the user "
        "can install the models in Settings."}},
      {"installing",
       false,
       true,
       {},
       {2, 2},
       {"Search by picture is still being installed on this computer (a one-time download of its "
        "models); results are from words only for now."}},
      {"installed, the files still indexing", true, false, {}, {1, 2}, {indexing}},
      {"installed and indexed", true, false, {}, {2, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installed = c.installed;
    installing = c.installing;
    installFailure = c.failure;
    covered = c.covered;
    EXPECT_EQ(search("harbour at dawn").notes, c.notes);
  }
}

TEST_F(FindMoments, NothingAttachedGivesAnEmptyCoverage) {
  document({}, {asset("a.mov", 10), asset("b.wav", 10, false)});
  installed = false;
  const QJsonObject out = find({{"query", "anything"}});
  EXPECT_EQ(out.value("moments"), QJsonArray{});
  EXPECT_EQ(
      out.value("coverage"),
      (QJsonObject{{"sources", QJsonArray{}}, {"lookedAt", 0}, {"total", 0}, {"library", 1}}));
  EXPECT_EQ(out.value("note"), kModelsNotInstalled);
  EXPECT_TRUE(out.value("timeBasis").toString().startsWith("source seconds"));
}

}  // namespace

#include "MomentSearchTest.moc"
