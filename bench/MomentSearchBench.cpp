// The moment search at the size of a big project: 2,000 library videos and
// a card of 5,000 files, every file with a cached transcript of two minutes
// (300 words), one of them holding the planted moment (its name and its
// words). One run of `MomentSearch::moments` is checked for the planted
// moment first before its time counts, and the longest gap of a 1 ms timer
// on the main thread while it runs is reported. Its peers, run the same way
// on the same cores: the name search and the transcript search alone, one
// after the other, over the same files (their sum is what the one call
// folds together). The picture evidence is left out of both sides (the
// encoders are not installed here): the search's names and words are what
// is timed.
//
// `spokenHits` over a three-hour transcript (29,000 words) with 10 terms,
// beside `LC_ALL=C grep -ciwF` with the same terms over the transcript's
// text (one line a window), process start included. Run the whole
// benchmark under taskset: the grep process inherits the affinity. Load
// average in the label.

#include "Agent/Executor/Tools/Footage/MomentSearch.h"
#include "Engine/Project/ProjectStore.h"
#include "support/BenchMedia.h"
#include "support/MainThreadGaps.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kQuery = QStringLiteral("lighthouse keeper climbing");
const QString kSaid = QStringLiteral("storm warning tonight");
constexpr int kLibraryFiles = 2000;
constexpr int kCardFiles = 5000;

// Words of four to nine letters from a fixed seed; none shares a stem with
// the planted words.
QStringList vocabulary() {
  QRandomGenerator rng(7);
  QStringList words;
  const QStringList planted{"light", "keepe", "climb", "storm", "warni", "tonig",
                            "harbo", "beaco", "rescu", "vesse", "capta", "signa"};
  while (words.size() < 6000) {
    QString w;
    const int n = 4 + int(rng.bounded(6));
    for (int i = 0; i < n; ++i) w += QChar(u'a' + int(rng.bounded(26)));
    bool clash = false;
    for (const QString& p : planted) clash = clash || w.startsWith(p);
    if (!clash) words.append(w);
  }
  return words;
}

Transcript talk(QRandomGenerator& rng, const QStringList& words, int count, double pace,
                double plantAt = -1) {
  Transcript t;
  double at = 0;
  for (int i = 0; i < count; ++i) {
    QString w = words[int(rng.bounded(qsizetype(words.size())))];
    if (plantAt >= 0 && at >= plantAt && at < plantAt + 3) {
      static const QStringList said{"storm", "warning", "tonight", "lighthouse"};
      w = said[i % said.size()];
    }
    t.words.append({w, at, at + pace * 0.8, std::nullopt});
    at += pace;
  }
  return t;
}

struct Project {
  QTemporaryDir dir;
  ProjectStore store;
  MomentSearch::Services neighbours;  // the stand-ins the search is given
  MediaSource card;
  QHash<QUrl, Transcript> transcripts;
  QList<MediaSources::File> cardFiles;
  QUrl planted;
  double plantedAt = 60;

  Project() {
    const QStringList words = vocabulary();
    QRandomGenerator rng(11);
    card.name = QStringLiteral("CARD");
    card.path = dir.filePath(QStringLiteral("CARD"));
    QDir().mkpath(card.path);
    ProjectState s;
    for (int i = 0; i < kLibraryFiles; ++i) {
      MediaAsset a;
      a.url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("lib/clip%1.mov").arg(i)));
      a.name = a.url.fileName();
      a.hasVideo = true;
      a.duration = 120;
      s.library.append(a);
      transcripts.insert(a.url, talk(rng, words, 300, 0.4));
    }
    for (int i = 0; i < kCardFiles; ++i) {
      const bool plant = i == 3217;
      MediaSources::File f;
      f.path = card.path + (plant ? QStringLiteral("/DAY2/lighthouse keeper/A%1.MOV").arg(i)
                                  : QStringLiteral("/DAY%1/A%2.MOV").arg(i % 5).arg(i));
      f.size = 1 << 20;
      cardFiles.append(f);
      const QUrl url = QUrl::fromLocalFile(f.path);
      transcripts.insert(url, talk(rng, words, 300, 0.4, plant ? plantedAt : -1));
      if (plant) planted = url;
    }
    s.sources = {card};
    store.load(s);

    MomentSearch::Services& services = neighbours;
    services.files = [this](const MediaSource&) { return cardFiles; };
    services.coverage = [](const QList<MediaSource>&) { return SourceIndexer::Coverage{1, 1}; };
    services.hurry = [](double) {};
    services.modelsInstalled = [] { return false; };
    services.indexed = [](const QUrl&) { return false; };
    services.cachedTranscript = [this](const QUrl& url) -> std::optional<Transcript> {
      const auto at = transcripts.constFind(url);
      if (at == transcripts.constEnd()) return std::nullopt;
      return *at;
    };
    services.transcribe = [](QUrl) -> QCoro::Task<Result<Transcript>> { co_return Transcript{}; };
  }
};

Project& project() {
  static Project p;
  return p;
}

MomentSearch::Found runSearch(Project& p) {
  return QCoro::waitFor(
      MomentSearch::moments(p.neighbours, &p.store, kQuery, kSaid, 10, false, std::nullopt));
}

bool plantedIsBest(const Project& p, const MomentSearch::Found& found) {
  return !found.moments.isEmpty() && found.moments[0].url == p.planted &&
         found.moments[0].start <= p.plantedAt && found.moments[0].end >= p.plantedAt;
}

void BM_MomentsOverLibraryAndCard(benchmark::State& state) {
  Project& p = project();
  if (!plantedIsBest(p, runSearch(p))) {
    state.SkipWithError("the planted moment is not the best");
    return;
  }
  double worst = 0;
  MainThreadGaps gaps;
  for (auto _ : state) {
    gaps.start();
    benchmark::DoNotOptimize(runSearch(p));
    worst = std::max(worst, gaps.longestMs());
  }
  state.counters["mainStallMs"] = worst;
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_MomentsOverLibraryAndCard)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peers: the name search of the card, then the transcript search of
// the files the moment search reads (the library's and the named ones),
// one after the other.
struct Peers {
  Project& p;
  QStringList wordTerms = MomentSearch::searchTerms(kSaid + QLatin1Char(' ') + kQuery);
  QStringList stems;

  explicit Peers(Project& project) : p(project) {
    for (const QString& t : MomentSearch::searchTerms(kQuery))
      stems.append(t.left(MomentSearch::kStemLength));
  }
  QList<QString> names() const {
    QList<QString> named;
    for (const MediaSources::File& f : p.cardFiles) {
      const QString relative = f.path.mid(p.card.path.size()).toLower();
      int matched = 0;
      for (const QString& s : stems) matched += relative.contains(s) ? 1 : 0;
      if (matched >= std::max<qsizetype>(1, stems.size() / 2)) named.append(f.path);
    }
    return named;
  }
  qsizetype words(const QList<QString>& named) const {
    qsizetype hits = 0;
    for (const MediaAsset& a : p.store.state().library)
      hits += MomentSearch::spokenHits(wordTerms, p.transcripts.value(a.url), 2).size();
    for (const QString& path : named)
      hits += MomentSearch::spokenHits(wordTerms, p.transcripts.value(QUrl::fromLocalFile(path)), 2)
                  .size();
    return hits;
  }
  qsizetype run() const { return words(names()); }
  bool right() const { return names().size() == 1 && run() >= 1; }
};

void BM_NameThenTranscriptSearches(benchmark::State& state) {
  Project& p = project();
  const Peers peers(p);
  if (!peers.right()) {
    state.SkipWithError("the peers missed the planted file");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(peers.run());
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_NameThenTranscriptSearches)->Unit(benchmark::kMillisecond)->UseRealTime();

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The call and its peers in turns within every iteration (which goes first
// alternates), so that a change of the machine's load falls on both alike.
// The time is the call's; `oursMs` and `peersMs` are the medians of the
// iterations, `ratio` the median of the iterations' ratios (goal <= 0.75).
void BM_MomentsBesideThePeers(benchmark::State& state) {
  Project& p = project();
  const Peers peers(p);
  if (!plantedIsBest(p, runSearch(p)) || !peers.right()) {
    state.SkipWithError("the call or its peers missed the planted moment");
    return;
  }
  std::vector<double> ours, theirs, ratios;
  double worst = 0;
  MainThreadGaps gaps;
  bool oursFirst = true;
  for (auto _ : state) {
    double oursMs = 0, peersMs = 0;
    for (int turn = 0; turn < 2; ++turn) {
      QElapsedTimer clock;
      if ((turn == 0) == oursFirst) {
        gaps.start();
        clock.start();
        benchmark::DoNotOptimize(runSearch(p));
        oursMs = clock.nsecsElapsed() / 1e6;
        worst = std::max(worst, gaps.longestMs());
      } else {
        clock.start();
        benchmark::DoNotOptimize(peers.run());
        peersMs = clock.nsecsElapsed() / 1e6;
      }
    }
    oursFirst = !oursFirst;
    state.SetIterationTime(oursMs / 1000);
    ours.push_back(oursMs);
    theirs.push_back(peersMs);
    ratios.push_back(oursMs / peersMs);
  }
  state.counters["oursMs"] = median(ours);
  state.counters["peersMs"] = median(theirs);
  state.counters["ratio"] = median(ratios);
  state.counters["mainStallMs"] = worst;
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_MomentsBesideThePeers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

const QStringList kTenTerms{"storm",  "warning", "tonight", "lighthouse", "harbour",
                            "beacon", "rescue",  "vessel",  "captain",    "signal"};

constexpr int kPlantedWord = 21 * 690;

struct Long {
  Transcript transcript;
  QString textFile;
  QTemporaryDir dir;
  Long() {
    QRandomGenerator rng(5);
    const QStringList words = vocabulary();
    // Three hours at 2.7 words a second (21 words a window); the ten terms
    // all said at the start of a window near 5,400 s.
    const int count = 3 * 3600 * 27 / 10;
    double at = 0;
    for (int i = 0; i < count; ++i) {
      QString w = words[int(rng.bounded(qsizetype(words.size())))];
      if (i >= kPlantedWord && i < kPlantedWord + kTenTerms.size()) w = kTenTerms[i - kPlantedWord];
      transcript.words.append({w, at, at + 0.3, std::nullopt});
      at += 1 / 2.7;
    }
    // The text, one line a window of eight seconds.
    QByteArray bytes;
    double lineStart = 0;
    for (const TranscriptWord& w : transcript.words) {
      if (w.end - lineStart >= MomentSearch::kWindowSeconds) {
        bytes += '\n';
        lineStart = w.start;
      } else if (!bytes.isEmpty() && !bytes.endsWith('\n')) {
        bytes += ' ';
      }
      bytes += w.text.toUtf8();
    }
    textFile = dir.filePath(QStringLiteral("transcript.txt"));
    QFile f(textFile);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes + '\n');
  }
};

Long& longTalk() {
  static Long l;
  return l;
}

void BM_SpokenHitsThreeHours(benchmark::State& state) {
  const Long& l = longTalk();
  const QList<MomentSearch::SpokenHit> first = MomentSearch::spokenHits(kTenTerms, l.transcript, 5);
  if (first.isEmpty() || first[0].matched != 10 ||
      first[0].start != l.transcript.words[kPlantedWord].start) {
    state.SkipWithError("the planted window is not the best");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(MomentSearch::spokenHits(kTenTerms, l.transcript, 5));
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_SpokenHitsThreeHours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepTheTranscriptText(benchmark::State& state) {
  const Long& l = longTalk();
  const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
  if (grep.isEmpty()) {
    state.SkipWithError("no grep");
    return;
  }
  QStringList args{QStringLiteral("-ciwF")};
  for (const QString& w : kTenTerms) args << QStringLiteral("-e") << w;
  args << l.textFile;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  const auto run = [&]() -> int {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(grep, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return -1;
    return process.readAllStandardOutput().trimmed().toInt();
  };
  if (run() < 1) {
    state.SkipWithError("grep did not find the planted window");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(run());
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_GrepTheTranscriptText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
