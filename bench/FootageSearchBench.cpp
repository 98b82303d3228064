// The footage search by words over a large library: 2,000 files, each with
// notes (a summary, keywords, six described moments) and a transcript; 20
// of them are two-hour interviews (18,000 words each), the others two-minute
// clips (300 words), about a million spoken words in all. One run builds the
// transcript sentences and searches them with the notes, as the search tool
// does at every call; it is checked for the planted best hit before its
// time counts. The peer is `LC_ALL=C grep -ciwF` with the query's terms over
// the same texts written to one file, run on the same cores (the process
// inherits the benchmark's affinity: run the whole benchmark under
// taskset). A third case runs the search tool itself over the same
// library written to disk (notes and cached transcripts of 2,000 files) and
// notes the longest gap of a 1 ms timer on the main thread while it runs.
// Load average in the label.

#include "Agent/Executor/ToolDispatch.h"
#include "Engine/Footage/FootageNotes.h"
#include "Engine/Footage/FootageSearch.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/AtomicFile.h"
#include "support/BenchMedia.h"
#include "support/MainThreadGaps.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace FootageSearch;

const QString kQuery = QStringLiteral("the red kayak capsizing near the lighthouse");
const QStringList kTerms{"kayak", "capsiz", "lighthouse"};  // grep's whole words below
const QStringList kGrepWords{"kayak", "capsizing", "lighthouse"};

struct Asset {
  QString mediaId;
  QString name;
  QList<Segment> notes;
  QList<TimedWord> words;
};

struct Library {
  QList<Asset> assets;
  QString plantedId;
  double plantedStart = 0;
};

// Words of three to nine letters from a fixed seed: a vocabulary of 6,000.
QStringList vocabulary() {
  QRandomGenerator random(7);
  QStringList words;
  for (int i = 0; i < 6000; ++i) {
    QString w;
    const int n = 3 + int(random.bounded(7));
    for (int c = 0; c < n; ++c) w += QChar(u'a' + random.bounded(26));
    words << w;
  }
  // Common words of speech, often repeated.
  words << QStringList{"we", "the", "and", "so", "it", "was", "really", "going", "there"};
  return words;
}

QString sentence(QRandomGenerator& random, const QStringList& vocab, int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << vocab.at(int(random.bounded(vocab.size())));
  return out.join(QLatin1Char(' '));
}

const Library& library() {
  static const Library made = [] {
    Library lib;
    const QStringList vocab = vocabulary();
    QRandomGenerator random(11);
    for (int a = 0; a < 2000; ++a) {
      Asset asset;
      asset.mediaId = QStringLiteral("M%1").arg(a);
      asset.name = QStringLiteral("clip%1.mov").arg(a);
      asset.notes << Segment{sentence(random, vocab, 30), 0, 120, "summary", 1};
      asset.notes << Segment{sentence(random, vocab, 8), 0, 120, "keywords", 1};
      for (int m = 0; m < 6; ++m)
        asset.notes << Segment{sentence(random, vocab, 12), m * 10.0, m * 10.0 + 6, "moment", 1};
      // A few spans mention one of the rare words, so they are not unique.
      if (a % 97 == 0) asset.notes[2].text += QStringLiteral(" kayak");
      if (a % 131 == 0) asset.notes[3].text += QStringLiteral(" lighthouse");
      const int spoken = a % 100 == 0 ? 18000 : 300;
      double t = 0;
      for (int w = 0; w < spoken; ++w) {
        QString text = vocab.at(int(random.bounded(vocab.size())));
        if (w % 11 == 10) text += QLatin1Char('.');
        asset.words << TimedWord{text, t, t + 0.3};
        t += 0.4;
      }
      lib.assets << asset;
    }
    // The planted moment: said in file 1234, 60 s in.
    Asset& planted = lib.assets[1234];
    const QStringList said{"then",      "the",  "red", "kayak",
                           "capsizing", "near", "the", "lighthouse."};
    const int at = 150;
    for (int i = 0; i < said.size(); ++i) planted.words[at + i].text = said.at(i);
    planted.words[at - 1].text += QLatin1Char('.');
    lib.plantedId = planted.mediaId;
    lib.plantedStart = planted.words[at].start;
    return lib;
  }();
  return made;
}

QList<Hit> searchOnce(const Library& lib) {
  QList<Document> documents;
  documents.reserve(lib.assets.size());
  for (const Asset& a : lib.assets) {
    Document d{a.mediaId, a.name, a.notes};
    d.segments.append(transcriptSegments(a.words));
    documents << std::move(d);
  }
  return search(kQuery, documents, 20, 4);
}

void BM_SegmentsAndSearch(benchmark::State& state) {
  const Library& lib = library();
  const QList<Hit> check = searchOnce(lib);
  if (check.isEmpty() || check.first().mediaId != lib.plantedId ||
      check.first().start != lib.plantedStart || check.first().score != 1.0) {
    state.SkipWithError("the planted moment is not the best hit");
    return;
  }
  for (auto _ : state) {
    const QList<Hit> hits = searchOnce(lib);
    benchmark::DoNotOptimize(hits);
  }
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_SegmentsAndSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every searched text, one line per segment, as the peer reads it.
QString corpusFile(QTemporaryDir& dir) {
  const Library& lib = library();
  QByteArray bytes;
  for (const Asset& a : lib.assets) {
    for (const Segment& s : a.notes) bytes += s.text.toUtf8() + '\n';
    for (const Segment& s : transcriptSegments(a.words)) bytes += s.text.toUtf8() + '\n';
  }
  const QString path = dir.filePath(QStringLiteral("corpus.txt"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
  return path;
}

void BM_GrepCountsTheTerms(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = corpusFile(dir);
  const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
  if (file.isEmpty() || grep.isEmpty()) {
    state.SkipWithError("no corpus file or no grep");
    return;
  }
  QStringList args{QStringLiteral("-ciwF")};
  for (const QString& w : kGrepWords) args << QStringLiteral("-e") << w;
  args << file;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  const auto run = [&]() -> int {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(grep, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
    return p.readAllStandardOutput().trimmed().toInt();
  };
  // The planted line and the scattered mentions: at least 1 + 21 + 16.
  if (run() < 38) {
    state.SkipWithError("grep did not count the planted lines");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(run());
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_GrepCountsTheTerms)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library on disk: one small file per asset, its notes (summary,
// keywords as shots, moments as quotes) and its cached transcript.
ProjectState libraryOnDisk(QTemporaryDir& dir) {
  ProjectState s;
  for (const Asset& a : library().assets) {
    const QString path = dir.filePath(a.name);
    AtomicFile::write(path, a.name.toUtf8());
    MediaAsset m;
    m.name = a.name;
    m.url = QUrl::fromLocalFile(path);
    m.duration = a.words.isEmpty() ? 0 : a.words.last().end;
    FootageNotes::Notes notes;
    notes.path = path;
    notes.summary = a.notes.at(0).text;
    for (qsizetype i = 1; i < a.notes.size(); ++i)
      notes.quotes << FootageNotes::Quote{a.notes[i].start, a.notes[i].end, a.notes[i].text};
    FootageNotes::write(notes, m.url);
    Transcript t;
    for (const TimedWord& w : a.words) t.words << TranscriptWord{w.text, w.start, w.end, {}};
    AtomicFile::write(Transcription::cacheFile(m.url), t.encoded());
    s.library << m;
  }
  return s;
}

void BM_SearchToolMainThreadStall(benchmark::State& state) {
  QTemporaryDir dir;
  ProjectStore store;
  store.load(libraryOnDisk(dir));
  const QString planted = uuidText(store.state().library.at(1234).id);
  double longest = 0;
  for (auto _ : state) {
    MainThreadGaps gaps;
    gaps.start();
    const QJsonObject out =
        QCoro::waitFor(ToolDispatch::run(ToolContext{&store}, "search_footage",
                                         {{"query", kQuery}, {"rerank", false}}))
            .json.toObject();
    const double worst = gaps.longestMs();
    if (out["hits"][0]["mediaId"].toString() != planted) {
      state.SkipWithError("the planted moment is not the tool's best hit");
      return;
    }
    longest = std::max(longest, worst);
  }
  state.counters["longestStallMs"] = longest;
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_SearchToolMainThreadStall)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // A private data folder for the notes and transcripts.
  QTemporaryDir data;
  setenv("XDG_DATA_HOME", QFile::encodeName(data.path()).constData(), 1);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
