#include "Engine/FootageIndex/FootageIndexer.h"

#include "Engine/Color/FrameCapture.h"
#include "Engine/Footage/FootageCompletion.h"
#include "Engine/FootageIndex/IndexReply.h"
#include "Engine/Sound/Decimals.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/Media/StillFrame.h"
#include "Platform/Media/ThumbnailReader.h"
#include "Platform/NotificationHub.h"
#include "Platform/Text/Characters.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace FootageIndexer {

namespace {

using FootageNotes::Intelligence;

// ---- the pool ---------------------------------------------------------------

// Two low-priority threads. At its stop the jobs still queued run out
// without their work, so every file's call ends.
WorkerPool& pool() {
  static WorkerPool& made = Workers::named(QStringLiteral("qor.footageIndex"), 2,
                                           QThread::LowPriority, WorkerPool::Queued::run);
  return made;
}

// Jobs queued or running on the pool.
std::atomic<int> poolJobs{0};

// `work` on the indexer's pool; nullopt once the pool has stopped.
template <class T>
QCoro::Task<std::optional<T>> onPool(std::function<std::optional<T>()> work) {
  poolJobs.fetch_add(1);
  QFuture<std::optional<T>> future = pool().run([work] {
    std::optional<T> result;
    if (!pool().stopped()) result = work();
    poolJobs.fetch_sub(1);
    return result;
  });
  co_return co_await future;
}

// ---- evidence ---------------------------------------------------------------

struct Sheet {
  QString jpegBase64;
  QList<double> times;
};

QCoro::Task<std::optional<Sheet>> sampleFrames(ProjectState project, MediaAsset asset) {
  const QString path = asset.url.toLocalFile();
  if (asset.isImage) {
    QCoro::Task<std::optional<Sheet>> still = onPool<Sheet>([path]() -> std::optional<Sheet> {
      const MediaResult<QImage> picture = StillFrame::frame(path, 0, QSize(768, 768));
      if (!picture) return std::nullopt;
      const QByteArray jpeg = FrameCapture::jpegData(picture.value(), 0.7);
      if (jpeg.isEmpty()) return std::nullopt;
      return Sheet{QString::fromLatin1(jpeg.toBase64()), {0.0}};
    });
    co_return co_await std::move(still);
  }
  if (!asset.hasVideo) co_return std::nullopt;
  try {
    QCoro::Task<FrameCapture::Sheet> drawing =
        FrameCapture::contactSheet(path, FrameCapture::belongsToProject(std::move(project)),
                                   std::nullopt, std::nullopt, tileCount(asset.duration));
    const FrameCapture::Sheet sheet = co_await std::move(drawing);
    co_return Sheet{sheet.jpegBase64, sheet.times};
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// The fewest bytes a second of recorded sound takes (2 kbit/s, below the
// leanest speech codecs): a file whose stated length needs more bytes than
// it has states a length its samples do not back.
constexpr double kLeastSoundBytesPerSecond = 250;

// Whether the file's sound is listened to (transcribed, measured,
// classified). Not when its stated length is more than its bytes can hold,
// so the work done is bounded by the file's size as well as its length.
bool listens(const MediaAsset& asset) {
  if (!asset.hasAudio || asset.isImage) return false;
  const QFileInfo file(asset.url.toLocalFile());
  return !(asset.duration > double(file.size()) / kLeastSoundBytesPerSecond);
}

QCoro::Task<std::optional<Transcript>> transcriptOf(MediaAsset asset) {
  if (!listens(asset)) co_return std::nullopt;
  try {
    QCoro::Task<Transcript> asking = Transcription::transcript(asset.url);
    co_return co_await std::move(asking);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<Measure::AudioLevels>> levelsOf(MediaAsset asset) {
  if (!listens(asset)) co_return std::nullopt;
  QCoro::Task<std::optional<Measure::AudioLevels>> measuring =
      Measure::audio(asset.url, 0, std::nullopt);
  co_return co_await std::move(measuring);
}

QCoro::Task<QList<SoundEvents::Event>> soundEventsOf(MediaAsset asset) {
  if (!listens(asset)) co_return {};
  try {
    QCoro::Task<SoundEvents::Result> analysing = SoundEvents::analyzedWindows(asset.url);
    const SoundEvents::Result result = co_await std::move(analysing);
    if (!result.ok()) co_return {};
    co_return SoundEvents::merge(*result.windows, 0.5);
  } catch (const std::exception&) {
    co_return {};
  }
}

using Picture = std::pair<double, double>;

QCoro::Task<std::optional<Picture>> measurePicture(MediaAsset asset) {
  if (!asset.hasVideo || asset.isImage || !(asset.duration > 0)) co_return std::nullopt;
  const QString path = asset.url.toLocalFile();
  const double duration = asset.duration;
  QCoro::Task<std::optional<Picture>> reading = onPool<Picture>([path, duration]()
                                                                    -> std::optional<Picture> {
    MediaResult<ThumbnailReader> opened = ThumbnailReader::open(path);
    if (!opened) return std::nullopt;
    ThumbnailReader reader = opened.take();
    double ire = 0, saturation = 0;
    int measured = 0;
    for (const double share : {0.2, 0.5, 0.8}) {
      const double at = duration * share;
      const MediaResult<QImage> frame = reader.frame(at, 0.5, QSize(256, 256));
      if (!frame) continue;
      const Measure::FrameMeasurement m = Measure::frame(frame.value(), at);
      ire += m.ire;
      saturation += m.saturation;
      ++measured;
    }
    if (measured == 0) return std::nullopt;
    return Picture{Decimals::round(ire / measured, 1), Decimals::round(saturation / measured, 1)};
  });
  co_return co_await std::move(reading);
}

int speakerCount(const Transcript& t) {
  return static_cast<int>(TranscriptTurns::summary(TranscriptTurns::extract(t.words)).size());
}

QString oneDecimal(double v) { return QString::asprintf("%.1f", v); }

// ---- batches ----------------------------------------------------------------

struct Batch {
  ProjectState project;
  QList<MediaAsset> assets;
  bool force = false;
  std::function<void(const QString&)> progress;
  CancelFlag cancel;
  qsizetype next = 0;
  QList<Outcome> finished;
};

// One of the four lanes: takes the next file in input order until none is
// left or the batch is cancelled.
QCoro::Task<void> lane(std::shared_ptr<Batch> batch) {
  while (batch->next < batch->assets.size() && !batch->cancel.isCancelled()) {
    const MediaAsset asset = batch->assets.at(batch->next++);
    QCoro::Task<Outcome> indexing = index(batch->project, asset, batch->force);
    Outcome outcome = co_await std::move(indexing);
    batch->finished.append(outcome);
    if (batch->progress)
      batch->progress(QStringLiteral("%1 %2/%3: %4")
                          .arg(outcome.error ? QStringLiteral("Failed") : QStringLiteral("Indexed"))
                          .arg(batch->finished.size())
                          .arg(batch->assets.size())
                          .arg(outcome.name));
  }
}

}  // namespace

bool Evidence::indexable() const {
  return sheetJpegBase64.has_value() || transcript.has_value() || !soundEvents.isEmpty();
}

int tileCount(double duration) {
  const double quarters = std::trunc(duration / 15);
  if (!(quarters > 0)) return 6;
  return static_cast<int>(std::min(6.0 + quarters, 24.0));
}

const QString& systemText() {
  static const QString text =
      QStringList{
          QStringLiteral(
              "You are the media-intelligence pass inside qor, a video editor. You get ONE file's "
              "evidence: a contact sheet (tiles in reading order, timestamps listed), the "
              "transcript "
              "with sentence times, audio measurements, and on-device sound classes. Write the "
              "sidecar an editor would want before cutting."),
          QStringLiteral(
              "Output STRICT JSON only — no prose, no fences — with exactly these keys:"),
          QStringLiteral(
              R"({"summary": "2 sentences: what this file is and what it is good for",)"),
          QStringLiteral(
              R"( "keywords": ["≤12 search words: subjects, objects, places, actions, topics"],)"),
          QStringLiteral(
              R"( "moments": [{"start": 0.0, "end": 0.0, "caption": "what happens", "importance": "critical|high|medium|low", "type": "hook|reveal|demonstration|explanation|reaction|conclusion|broll"}],)"),
          QStringLiteral(
              R"( "energy": "low|medium|high", "emotion": "one or two words", "pacing": "slow|medium|fast",)"),
          QStringLiteral(
              R"( "shotTypes": ["wide|medium|close|extreme close|screen|graphic"], "cameraMovement": "static|handheld|pan|tilt|dolly|zoom|mixed",)"),
          QStringLiteral(R"( "lighting": "short phrase", "dominantColors": ["≤4 colour names"],)"),
          QStringLiteral(
              R"( "suitableForOpening": true, "suitableForClosing": false, "editingPriority": 3,)"),
          QStringLiteral(
              R"( "quotes": ["≤6 verbatim lines worth keeping, from the transcript only"],)"),
          QStringLiteral(
              R"( "standouts": [{"time": 0.0, "note": "the single frame or beat worth jumping to, and why"}],)"),
          QStringLiteral(
              R"( "primarySubject": "main subject or focus", "keyObjects": ["≤8 important objects, products, items visible"],)"),
          QStringLiteral(
              R"( "actions": ["≤8 key actions"], "people": ["people present and their role: presenter, guest…"],)"),
          QStringLiteral(
              R"( "spokenTopics": ["≤8 topics discussed"], "narrativeFunction": "introduction|development|climax|resolution",)"),
          QStringLiteral(
              R"( "visualStyle": "cinematic|vlog|professional|casual|screen recording|…",)"),
          QStringLiteral(
              R"( "suitableForTransition": false, "containsProductReveal": false, "containsDemonstration": false,)"),
          QStringLiteral(
              R"( "technical": {"videoQuality": "excellent|good|fair|poor", "audioQuality": "excellent|good|fair|poor|no_audio", "stability": "stable|minor_shake|shaky", "focus": "sharp|soft|out_of_focus"}})"),
          QStringLiteral(
              R"(Rules: moments ≤10, standouts ≤6, times in SOURCE seconds taken from the transcript spans or tile timestamps (never invented); editingPriority 1 (skip) to 5 (must use). Describe only what the evidence shows — if the picture is a test pattern or a flat colour card, say so plainly in summary and shotTypes ("graphic"). Never quote words that are not in the transcript. No em dashes.)"),
      }
          .join(u'\n');
  return text;
}

QString sentenceLines(const QList<TranscriptWord>& words, int cap) {
  QStringList lines;
  QStringList pending;
  std::optional<double> sentenceStart;
  double lastEnd = 0;
  qint64 total = 0;
  const auto flush = [&] {
    if (!sentenceStart || pending.isEmpty()) return;
    const QString line = u'[' + oneDecimal(*sentenceStart) + u'-' + oneDecimal(lastEnd) +
                         QStringLiteral("] ") + pending.join(u' ');
    lines.append(line);
    total += Characters::count(line);
    pending.clear();
    sentenceStart.reset();
  };
  for (const TranscriptWord& w : words) {
    if (total > cap) break;
    if (!sentenceStart) sentenceStart = w.start;
    pending.append(w.text);
    lastEnd = w.end;
    // Words are stored without surrounding blanks.
    if (TranscriptText::closesSentence(w.text)) flush();
  }
  flush();
  if (total > cap) lines.append(QStringLiteral("… (transcript continues)"));
  return lines.join(u'\n');
}

QString evidenceText(const MediaAsset& asset, const Evidence& evidence) {
  QStringList items;
  QString file = QStringLiteral("File: ") + asset.name + QStringLiteral(" — ") +
                 oneDecimal(asset.duration) + u's';
  if (asset.width)
    file += u' ' + QString::number(*asset.width) + u'x' + QString::number(asset.height.value_or(0));
  if (asset.isImage)
    file += QStringLiteral(" (still image)");
  else if (!asset.hasVideo)
    file += QStringLiteral(" (audio only)");
  items.append(file);
  if (evidence.sheetJpegBase64) {
    QStringList times;
    for (double t : evidence.sheetTimes) times.append(oneDecimal(t));
    items.append(QStringLiteral("Contact sheet tiles, reading order, source seconds: [") +
                 times.join(QStringLiteral(", ")) + u']');
  }
  if (evidence.picture)
    items.append(QStringLiteral("Picture: average IRE ") +
                 Decimals::shortest(evidence.picture->first) + QStringLiteral(", saturation ") +
                 Decimals::shortest(evidence.picture->second));
  if (const auto& l = evidence.levels)
    items.append(QStringLiteral("Audio: speech %1 dB, floor %2 dB, SNR %3 dB, peak %4 dB")
                     .arg(Decimals::shortest(l->speechDb), Decimals::shortest(l->floorDb),
                          Decimals::shortest(l->snrDb), Decimals::shortest(l->peakDb)));
  if (!evidence.soundEvents.isEmpty()) {
    QStringList classes;
    for (const SoundEvents::Ranking& r : SoundEvents::dominantLabels(evidence.soundEvents, 6))
      classes.append(r.label + u' ' + QString::number(static_cast<qint64>(std::trunc(r.seconds))) +
                     u's');
    items.append(QStringLiteral("On-device sound classes: ") + classes.join(QStringLiteral(", ")));
  }
  if (const auto& t = evidence.transcript) {
    if (t->events && !t->events->isEmpty()) {
      QStringList heard;
      for (const TranscriptEvent& e : t->events->mid(0, 12))
        heard.append(e.type + u'@' + oneDecimal(e.start));
      items.append(QStringLiteral("Transcriber heard: ") + heard.join(QStringLiteral(", ")));
    }
    if (!t->words.isEmpty()) {
      items.append(QStringLiteral("Speakers: ") + QString::number(speakerCount(*t)) +
                   QStringLiteral(". Transcript with [start-end] per sentence:"));
      items.append(sentenceLines(t->words, 5000));
    } else {
      items.append(QStringLiteral("Transcript: no speech."));
    }
  }
  return items.join(u'\n');
}

QJsonArray contentBlocks(const MediaAsset& asset, const Evidence& evidence) {
  QJsonArray blocks;
  if (evidence.sheetJpegBase64)
    blocks.append(QJsonObject{{"type", "image"},
                              {"source", QJsonObject{{"type", "base64"},
                                                     {"media_type", "image/jpeg"},
                                                     {"data", *evidence.sheetJpegBase64}}}});
  blocks.append(QJsonObject{{"type", "text"},
                            {"text", evidenceText(asset, evidence) +
                                         QStringLiteral("\n\nReturn the JSON sidecar now.")}});
  return blocks;
}

QCoro::Task<Evidence> gather(ProjectState project, MediaAsset asset) {
  // All five start now; they are awaited in this order.
  QCoro::Task<std::optional<Sheet>> sheet = sampleFrames(std::move(project), asset);
  QCoro::Task<std::optional<Transcript>> transcript = transcriptOf(asset);
  QCoro::Task<std::optional<Measure::AudioLevels>> levels = levelsOf(asset);
  QCoro::Task<QList<SoundEvents::Event>> sounds = soundEventsOf(asset);
  QCoro::Task<std::optional<Picture>> picture = measurePicture(asset);
  Evidence e;
  if (std::optional<Sheet> s = co_await std::move(sheet)) {
    e.sheetJpegBase64 = std::move(s->jpegBase64);
    e.sheetTimes = std::move(s->times);
  }
  e.transcript = co_await std::move(transcript);
  e.levels = co_await std::move(levels);
  e.soundEvents = co_await std::move(sounds);
  e.picture = co_await std::move(picture);
  co_return e;
}

QCoro::Task<Outcome> index(ProjectState project, MediaAsset asset, bool force) {
  Outcome outcome;
  outcome.mediaId = asset.id.toString(QUuid::WithoutBraces).toUpper();
  outcome.name = asset.name;
  outcome.url = asset.url;
  QElapsedTimer clock;
  clock.start();
  if (!force) {
    if (std::optional<FootageNotes::Notes> notes = FootageNotes::read(asset.url);
        notes && notes->intelligence) {
      outcome.intelligence = std::move(notes->intelligence);
      outcome.skipped = true;
      co_return outcome;
    }
  }
  QCoro::Task<Evidence> gathering = gather(std::move(project), asset);
  const Evidence evidence = co_await std::move(gathering);
  if (!evidence.indexable()) {
    outcome.error = IndexReply::Failure(IndexReply::Failure::Kind::noContent).message();
  } else {
    QCoro::Task<FootageCompletion::Reply> asking = FootageCompletion::ask(
        {systemText(), contentBlocks(asset, evidence), IndexReply::kModel, QStringLiteral("low")});
    const FootageCompletion::Reply reply = co_await std::move(asking);
    if (reply.error) {
      outcome.error = *reply.error;
    } else {
      IndexReply::Evidence measured{evidence.soundEvents, evidence.transcript, evidence.levels,
                                    evidence.picture,
                                    evidence.transcript ? speakerCount(*evidence.transcript) : 0};
      try {
        Intelligence record = IndexReply::read(reply.contentBlocks, asset.duration, measured);
        // A record that could not be stored is a failure: nothing will
        // find it, and the user is told why.
        const FootageNotes::Saved saved = FootageNotes::attach(record, asset.url);
        if (saved)
          outcome.intelligence = std::move(record);
        else
          outcome.error = saved.error;
      } catch (const IndexReply::Failure& failure) {
        outcome.error = failure.message();
      }
    }
  }
  outcome.seconds = Decimals::round(clock.elapsed() / 1000.0, 1);
  co_return outcome;
}

QCoro::Task<QList<Outcome>> indexMany(ProjectState project, QList<MediaAsset> assets, bool force,
                                      std::function<void(const QString&)> progress,
                                      CancelFlag cancel) {
  auto batch = std::make_shared<Batch>();
  batch->project = std::move(project);
  batch->assets = std::move(assets);
  batch->force = force;
  batch->progress = std::move(progress);
  batch->cancel = cancel;
  std::vector<QCoro::Task<void>> lanes;
  const qsizetype width = std::min<qsizetype>(4, batch->assets.size());
  for (qsizetype i = 0; i < width; ++i) lanes.push_back(lane(batch));
  for (QCoro::Task<void>& running : lanes) co_await std::move(running);
  co_return batch->finished;
}

bool autoIndexEnabled() {
  return UserDefaults::standard().boolValue(QStringLiteral("qor.autoIndex"), true);
}

QString whisperLine(int indexed, int failed, int selected, int signedOut) {
  signedOut = std::clamp(signedOut, 0, std::max(failed, 0));
  if (failed > 0) {
    // Files the model never saw because nobody is signed in are not called
    // unreadable: the line says what would index them.
    QStringList why;
    if (failed > signedOut)
      why.append(QStringLiteral("%1 could not be read").arg(failed - signedOut));
    if (signedOut > 0)
      why.append(QStringLiteral("%1 not indexed: nobody is signed in — sign in under Settings, "
                                "account section")
                     .arg(signedOut));
    return QStringLiteral("indexed %1 of %2 files in the background (%3)")
        .arg(indexed)
        .arg(selected)
        .arg(why.join(QStringLiteral("; ")));
  }
  return QStringLiteral(
             "indexed %1 file%2 in the background — search_footage and the footage "
             "notes know them now")
      .arg(indexed)
      .arg(indexed == 1 ? QString() : QStringLiteral("s"));
}

QCoro::Task<QString> autoIndexNow(QList<MediaAsset> assets) {
  ProjectState project;
  for (const MediaAsset& a : assets) project.library.append(a);
  const qsizetype selected = assets.size();
  QCoro::Task<QList<Outcome>> indexing = indexMany(std::move(project), std::move(assets), false);
  const QList<Outcome> outcomes = co_await std::move(indexing);
  int indexed = 0, failed = 0, signedOut = 0;
  for (const Outcome& o : outcomes) {
    if (o.intelligence && !o.skipped) ++indexed;
    if (o.error) ++failed;
    if (o.error == FootageCompletion::signInText()) ++signedOut;
  }
  const QString line = whisperLine(indexed, failed, static_cast<int>(selected), signedOut);
  NotificationHub::shared().post(QStringLiteral("qor.agentWhisper"), line);
  co_return line;
}

void autoIndex(QList<MediaAsset> assets) {
  if (!autoIndexEnabled() || assets.isEmpty()) return;
  QList<MediaAsset> selected;
  for (const MediaAsset& a : assets) {
    const std::optional<FootageNotes::Notes> notes = FootageNotes::read(a.url);
    if (!notes || !notes->intelligence) selected.append(a);
  }
  if (selected.isEmpty()) return;
  autoIndexNow(std::move(selected));  // runs on by itself; nobody awaits it
}

QJsonObject summaryRow(const Intelligence& r, bool full) {
  const auto list = [](const QStringList& l) { return QJsonArray::fromStringList(l); };
  QJsonObject row{{"summary", r.summary},
                  {"keywords", list(r.keywords)},
                  {"energy", r.energy},
                  {"emotion", r.emotion},
                  {"pacing", r.pacing},
                  {"editingPriority", r.editingPriority},
                  {"suitableForOpening", r.suitableForOpening},
                  {"suitableForClosing", r.suitableForClosing}};
  if (r.speakers) row.insert("speakers", *r.speakers);
  if (!full) {
    row.insert("moments", static_cast<qint64>(r.moments.size()));
    QJsonArray top;
    for (const FootageNotes::Moment& m : r.moments) {
      if (top.size() == 3) break;
      if (m.importance != u"critical" && m.importance != u"high") continue;
      top.append(u'[' + Decimals::shortest(m.start) + u'-' + Decimals::shortest(m.end) +
                 QStringLiteral("] ") + m.type + QStringLiteral(": ") + m.caption);
    }
    if (!top.isEmpty()) row.insert("topMoments", top);
    return row;
  }
  QJsonArray moments;
  for (const FootageNotes::Moment& m : r.moments)
    moments.append(QJsonObject{{"start", m.start},
                               {"end", m.end},
                               {"caption", m.caption},
                               {"importance", m.importance},
                               {"type", m.type}});
  row.insert("moments", moments);
  row.insert("shotTypes", list(r.shotTypes));
  row.insert("cameraMovement", r.cameraMovement);
  row.insert("lighting", r.lighting);
  row.insert("dominantColors", list(r.dominantColors));
  row.insert("quotes", list(r.quotes));
  if (!r.standouts.isEmpty()) {
    QJsonArray standouts;
    for (const FootageNotes::Standout& s : r.standouts)
      standouts.append(QJsonObject{{"time", s.time}, {"note", s.note}});
    row.insert("standouts", standouts);
  }
  QJsonObject content;
  if (!r.primarySubject.isEmpty()) content.insert("primarySubject", r.primarySubject);
  if (!r.keyObjects.isEmpty()) content.insert("keyObjects", list(r.keyObjects));
  if (!r.actions.isEmpty()) content.insert("actions", list(r.actions));
  if (!r.people.isEmpty()) content.insert("people", list(r.people));
  if (!r.spokenTopics.isEmpty()) content.insert("spokenTopics", list(r.spokenTopics));
  if (!content.isEmpty()) row.insert("content", content);
  if (!r.narrativeFunction.isEmpty()) row.insert("narrativeFunction", r.narrativeFunction);
  if (!r.visualStyle.isEmpty()) row.insert("visualStyle", r.visualStyle);
  if (r.suitableForTransition) row.insert("suitableForTransition", true);
  if (r.containsProductReveal) row.insert("containsProductReveal", true);
  if (r.containsDemonstration) row.insert("containsDemonstration", true);
  if (const auto& t = r.technical)
    row.insert("technical", QJsonObject{{"videoQuality", t->videoQuality},
                                        {"audioQuality", t->audioQuality},
                                        {"stability", t->stability},
                                        {"focus", t->focus}});
  if (!r.audioEvents.isEmpty()) {
    QJsonArray events;
    for (const FootageNotes::AudioEvent& e : r.audioEvents.mid(0, 16)) {
      QJsonObject o{{"label", e.label}, {"start", e.start}, {"end", e.end}};
      if (e.confidence) o.insert("confidence", *e.confidence);
      events.append(o);
    }
    row.insert("audioEvents", events);
  }
  if (const auto& m = r.measured) {
    QJsonObject measured;
    const auto put = [&](const char* key, const std::optional<double>& v) {
      if (v) measured.insert(QString::fromLatin1(key), *v);
    };
    put("speechDb", m->speechDb);
    put("floorDb", m->floorDb);
    put("snrDb", m->snrDb);
    put("ire", m->ire);
    put("saturation", m->saturation);
    if (!measured.isEmpty()) row.insert("measured", measured);
  }
  return row;
}

void stopWork() { pool().stop(); }

int poolWork() { return poolJobs.load(); }

void testing::resumeWork() { pool().resume(); }

}  // namespace FootageIndexer
