// "watch_clip": the target and its window are resolved once from the
// document, before any await; the tool only reads. The upload rule is asked
// then too: a file that may not leave the machine is never excerpted,
// sheeted or transcribed, and the frames engine answers from the on-device
// sound classes and levels with an engine note naming the refusal.
//
// Engines: a moving picture, unless "frames" was asked for, goes to the
// video engine first (ReferenceUnderstanding: an excerpt of the window, one
// question). It is skipped silently while the service is unconfigured or
// nobody is signed in, and a failed excerpt or watch falls back with an
// engine note. The frames engine gathers four pieces of evidence at once
// (contact sheet of the window by the project's file and upload rules, the
// transcript, the sound classes of the window at 0.5, the levels), asks the
// vision model one question with no tools, and returns the sheet with the
// answer when there is one. A missing piece of evidence is told to the model in words,
// never an error.
//
// Every time is in source seconds of the file; a clip's timeline place and
// speed play no part.

#include "Agent/Executor/Tools/Footage/WatchTool.h"

#include "Agent/Account/QorAccount.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Model/AnthropicClient.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/FootageIndex/FootageIndexer.h"
#include "Engine/Links/ReferenceUnderstanding.h"
#include "Engine/Measure/Measure.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sound/SoundEvents.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/Log.h"
#include "Platform/NotificationHub.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <exception>

namespace {

using ToolOutput::json;

constexpr double kSoundConfidence = 0.5;
constexpr qsizetype kMostSoundEvents = 24;
constexpr int kTranscriptCharacters = 6000;
constexpr int kDominantSounds = 4;

// The resolved target and window.
struct WatchWindow {
  QUrl file;
  QString name;
  double from = 0;
  double to = 0;
  double length = 0;
  bool moving = false;  // a moving picture
  std::optional<QString> capNote;
  std::optional<QString> refusal;  // the upload rule's, when the file may not go out
};

struct WatchEvidence {
  std::optional<FrameCapture::Sheet> sheet;
  std::optional<Transcript> transcript;
  QList<SoundEvents::Event> sounds;
  std::optional<Measure::AudioLevels> levels;
};

QString oneDecimal(double v) { return QString::asprintf("%.1f", v); }
QString plain(double v) { return ToolOutput::decimalText(v); }

// A bound printed as a whole number for the progress line; absurd bounds
// print as the number they truncate to, never as an overflowed integer.
QString whole(double v) { return QString::number(std::trunc(v), 'f', 0); }

std::optional<WatchWindow> resolve(const QJsonObject& input, const ProjectState& s) {
  std::optional<WatchWindow> w;
  double rangeStart = 0, rangeEnd = 0;
  if (const auto id = ToolInput::text(input, QStringLiteral("mediaId")))
    for (const MediaAsset& m : s.library)
      if (ToolInput::matchesIdText(*id, m.id)) {
        w = WatchWindow{.file = m.url, .name = m.name, .moving = m.hasVideo && !m.isImage};
        rangeEnd = m.duration;
        break;
      }
  if (!w)
    if (const auto id = ToolInput::text(input, QStringLiteral("clipId"))) {
      for (const VideoClip& c : s.clips)
        if (ToolInput::matchesIdText(*id, c.id)) {
          w = WatchWindow{.file = c.sourceURL, .name = c.name, .moving = true};
          rangeStart = c.sourceStart;
          rangeEnd = c.sourceStart + c.sourceDuration;
          break;
        }
      if (!w)
        for (const AudioClip& a : s.audio)
          if (ToolInput::matchesIdText(*id, a.id)) {
            w = WatchWindow{.file = a.sourceURL, .name = a.name, .moving = false};
            rangeStart = a.sourceStart;
            rangeEnd = a.sourceStart + a.sourceDuration;
            break;
          }
    }
  if (!w) return std::nullopt;
  double from = ToolInput::number(input, QStringLiteral("fromSeconds")).value_or(rangeStart);
  double to = ToolInput::number(input, QStringLiteral("toSeconds")).value_or(rangeEnd);
  if (!(from >= 0)) from = 0;
  if (!(from < to)) to = from < rangeEnd ? rangeEnd : from + 1;
  if (to - from > WatchTool::kLongestWindow) {
    to = from + WatchTool::kLongestWindow;
    w->capNote = QStringLiteral("Window capped at 120 s (") + plain(from) + u'-' + plain(to) +
                 QStringLiteral("); ask again with fromSeconds for the rest.");
  }
  w->from = from;
  w->to = to;
  w->length = to - from;
  return w;
}

bool inWindow(double start, double end, const WatchWindow& w) {
  return end > w.from && start < w.to;
}

// ---- evidence --------------------------------------------------------------

QCoro::Task<std::optional<FrameCapture::Sheet>> sheetOf(ProjectState project, WatchWindow w) {
  if (!w.moving || w.refusal) co_return std::nullopt;
  // The sheet goes to the vision model: the project's files within the
  // upload rule, judged again on the path the capture resolves.
  const FrameCapture::Allowance inProject = FrameCapture::belongsToProject(project);
  const FrameCapture::Allowance mayGo = FileTools::uploadAllowance(std::move(project));
  const FrameCapture::Allowance allowed = [inProject, mayGo](const QString& path) {
    return inProject(path) && mayGo(path);
  };
  QCoro::Task<Result<FrameCapture::Sheet>> drawing =
      FrameCapture::answered(FrameCapture::contactSheet(w.file.toLocalFile(), allowed, w.from, w.to,
                                                        WatchTool::tileCount(w.length)));
  Result<FrameCapture::Sheet> sheet = co_await std::move(drawing);
  if (!sheet) co_return std::nullopt;
  co_return sheet.take();
}

QCoro::Task<std::optional<Transcript>> transcriptOf(WatchWindow w) {
  // The sound would go to the speech service and its words to the model.
  if (w.refusal) co_return std::nullopt;
  QCoro::Task<Result<Transcript>> asking = Transcription::transcribed(w.file);
  Result<Transcript> transcript = co_await std::move(asking);
  if (!transcript) co_return std::nullopt;
  co_return transcript.take();
}

QCoro::Task<QList<SoundEvents::Event>> soundsOf(WatchWindow w) {
  QCoro::Task<SoundEvents::Result> analysing = SoundEvents::analyzedWindows(w.file);
  const SoundEvents::Result result = co_await std::move(analysing);
  if (!result.ok()) co_return {};
  QList<SoundEvents::Window> kept;
  for (const SoundEvents::Window& win : *result.windows)
    if (inWindow(win.start, win.end, w)) kept.append(win);
  co_return SoundEvents::merge(kept, kSoundConfidence);
}

QCoro::Task<WatchEvidence> gather(ProjectState project, WatchWindow w) {
  // All four start now, each with its own copy of the window; they are
  // awaited in this order.
  QCoro::Task<std::optional<FrameCapture::Sheet>> sheet = sheetOf(std::move(project), w);
  QCoro::Task<std::optional<Transcript>> transcript = transcriptOf(w);
  QCoro::Task<QList<SoundEvents::Event>> sounds = soundsOf(w);
  QCoro::Task<std::optional<Measure::AudioLevels>> levels =
      Measure::audio(w.file, w.from, w.length);
  WatchEvidence e;
  e.sheet = co_await std::move(sheet);
  e.transcript = co_await std::move(transcript);
  e.sounds = co_await std::move(sounds);
  e.levels = co_await std::move(levels);
  co_return e;
}

QList<TranscriptWord> wordsInWindow(const WatchEvidence& e, const WatchWindow& w) {
  QList<TranscriptWord> words;
  if (e.transcript)
    for (const TranscriptWord& word : e.transcript->words)
      if (inWindow(word.start, word.end, w)) words.append(word);
  return words;
}

QString evidenceLines(const QString& question, const WatchWindow& w, const WatchEvidence& e,
                      const QList<TranscriptWord>& words) {
  QStringList lines{
      QStringLiteral("Question: ") + question,
      QStringLiteral("File: ") + w.name + QStringLiteral(", window ") + oneDecimal(w.from) + u'-' +
          oneDecimal(w.to) + QStringLiteral("s (source seconds)."),
  };
  if (e.sheet) {
    QStringList times;
    for (double t : e.sheet->times) times.append(oneDecimal(t));
    lines.append(QStringLiteral("Tile timestamps, reading order: [") +
                 times.join(QStringLiteral(", ")) + u']');
  } else if (w.refusal && w.moving) {
    lines.append(QStringLiteral("No frames (the file may not be sent out)."));
  } else {
    lines.append(QStringLiteral("No frames (audio-only)."));
  }
  if (w.refusal)
    lines.append(QStringLiteral("Transcript: withheld (the file may not be sent out)."));
  else if (!e.transcript)
    lines.append(QStringLiteral("Transcript: unavailable."));
  else if (words.isEmpty())
    lines.append(QStringLiteral("Transcript: no speech in window."));
  else
    lines.append(QStringLiteral("Transcript in window:\n") +
                 FootageIndexer::sentenceLines(words, kTranscriptCharacters));
  if (e.transcript && e.transcript->events) {
    QStringList heard;
    for (const TranscriptEvent& ev : *e.transcript->events)
      if (inWindow(ev.start, ev.end, w))
        heard.append(ev.type + QStringLiteral(" [") + oneDecimal(ev.start) + u'-' +
                     oneDecimal(ev.end) + u']');
    if (!heard.isEmpty())
      lines.append(QStringLiteral("Transcriber heard: ") + heard.join(QStringLiteral(", ")));
  }
  if (e.sounds.isEmpty()) {
    lines.append(QStringLiteral("On-device sound classes: none above 0.5."));
  } else {
    QStringList sounds;
    for (const SoundEvents::Event& s : e.sounds.mid(0, kMostSoundEvents))
      sounds.append(s.label + QStringLiteral(" [") + plain(s.start) + u'-' + plain(s.end) +
                    QStringLiteral("] ") + plain(s.confidence));
    lines.append(QStringLiteral("On-device sound classes (\u22650.5): ") +
                 sounds.join(QStringLiteral(", ")));
  }
  if (const auto& l = e.levels)
    lines.append(QStringLiteral("Measured: speech ") + plain(l->speechDb) +
                 QStringLiteral(" dB, floor ") + plain(l->floorDb) + QStringLiteral(" dB, SNR ") +
                 plain(l->snrDb) + QStringLiteral(" dB, peak ") + plain(l->peakDb) +
                 QStringLiteral(" dB, RMS ") + plain(l->rmsDb) + QStringLiteral(" dB"));
  return lines.join(u'\n');
}

QJsonObject framesSummary(const WatchWindow& w, const WatchEvidence& e, qsizetype words,
                          const std::optional<QString>& engineNote) {
  QJsonArray sounds;
  for (const SoundEvents::Ranking& r : SoundEvents::dominantLabels(e.sounds, kDominantSounds))
    sounds.append(r.label + u' ' + whole(r.seconds) + u's');
  QJsonObject summary{{"file", w.name},
                      {"from", w.from},
                      {"to", w.to},
                      {"timeBasis", "source seconds"},
                      {"frames", e.sheet ? e.sheet->times.size() : 0},
                      {"words", words},
                      {"sounds", sounds}};
  if (const auto& l = e.levels)
    summary.insert(
        "measured",
        QJsonObject{{"speechDb", l->speechDb}, {"floorDb", l->floorDb}, {"snrDb", l->snrDb}});
  if (w.capNote) summary.insert("note", *w.capNote);
  if (engineNote) summary.insert("engineNote", *engineNote);
  return summary;
}

QCoro::Task<ToolResult> framesEngine(ProjectState project, WatchWindow w, QString question,
                                     std::optional<QString> engineNote) {
  QCoro::Task<WatchEvidence> gathering = gather(std::move(project), w);
  const WatchEvidence e = co_await std::move(gathering);
  const QList<TranscriptWord> words = wordsInWindow(e, w);

  QJsonArray content;
  if (e.sheet)
    content.append(QJsonObject{{"type", "image"},
                               {"source", QJsonObject{{"type", "base64"},
                                                      {"media_type", "image/jpeg"},
                                                      {"data", e.sheet->jpegBase64}}}});
  content.append(QJsonObject{{"type", "text"}, {"text", evidenceLines(question, w, e, words)}});
  const QJsonArray messages{QJsonObject{{"role", "user"}, {"content", content}}};

  AnthropicClient::StepResponse reply;
  std::exception_ptr failed;
  try {
    QCoro::Task<AnthropicClient::StepResponse> asking =
        AnthropicClient::step(WatchTool::framesPrompt(), QJsonArray{}, messages,
                              QStringLiteral("low"), WatchTool::kFramesModel);
    reply = co_await std::move(asking);
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed) co_return json(ToolFailure::result(failed, QStringLiteral("watch_clip")));

  QString answer;
  for (const QJsonValue& b : reply.contentBlocks) {
    const QJsonObject block = b.toObject();
    if (block.value("type").toString() == u"text") answer += block.value("text").toString();
  }
  answer = answer.trimmed();
  if (answer.isEmpty())
    co_return json({{"error", "The model returned no answer."},
                    {"cause", "empty_answer"},
                    {"retryable", true}});

  const QJsonObject summary = framesSummary(w, e, words.size(), engineNote);
  if (e.sheet)
    co_return ToolResult::image(
        e.sheet->jpegBase64, QStringLiteral("image/jpeg"),
        answer + QStringLiteral("\n\nEvidence: ") +
            QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)));
  co_return json({{"answer", answer}, {"evidence", summary}});
}

// The video engine's answer, or nullopt with the reason the frames engine
// answers instead (an engine note, or none for a silent fallback).
struct VideoOutcome {
  std::optional<ToolResult> result;
  std::optional<QString> engineNote;
};

QCoro::Task<VideoOutcome> videoEngine(ReferenceUnderstanding::Services with, WatchWindow w,
                                      QString question) {
  if (ReferenceUnderstanding::unconfiguredThisSession()) co_return VideoOutcome{};
  QCoro::Task<std::optional<QString>> token = QorAccount::shared().freshAccessToken();
  if (!(co_await std::move(token))) co_return VideoOutcome{};

  const QString line =
      QStringLiteral("Watching ") + w.name + u' ' + whole(w.from) + u'-' + whole(w.to) + u's';
  Log::line(QStringLiteral("watch_clip"), line);
  NotificationHub::shared().post(QStringLiteral("qor.agentProgress"), line);

  const auto note = [](const QString& why) {
    return QStringLiteral("Video model unavailable (") + why +
           QStringLiteral("); answered from frames + transcript.");
  };
  QCoro::Task<ReferenceUnderstanding::Outcome<QUrl>> cutting = with.excerpt(w.file, w.from, w.to);
  const ReferenceUnderstanding::Outcome<QUrl> clip = co_await std::move(cutting);
  if (!clip) co_return VideoOutcome{std::nullopt, note(clip.error().message)};
  QCoro::Task<ReferenceUnderstanding::Outcome<ReferenceUnderstanding::WatchAnswer>> watching =
      with.watch(ReferenceUnderstanding::Source::file(*clip), std::move(question));
  const ReferenceUnderstanding::Outcome<ReferenceUnderstanding::WatchAnswer> watched =
      co_await std::move(watching);
  if (!watched) co_return VideoOutcome{std::nullopt, note(watched.error().message)};
  const ReferenceUnderstanding::WatchAnswer& answer = *watched;
  QJsonObject evidence{
      {"file", w.name},
      {"from", w.from},
      {"to", w.to},
      {"engine", "video model (sees motion, hears the audio)"},
      {"status", answer.status},
      {"cached", answer.cached},
      {"timeBasis", QStringLiteral("MM:SS in the answer counts from fromSeconds; "
                                   "add ") +
                        QString::asprintf("%.2f", w.from) + QStringLiteral(" for source seconds")}};
  if (w.capNote) evidence.insert("note", *w.capNote);
  co_return VideoOutcome{json({{"answer", answer.assessment}, {"evidence", evidence}}), {}};
}

QCoro::Task<ToolResult> watchClip(ToolContext context, QJsonObject input) {
  const QString question =
      ToolInput::text(input, QStringLiteral("question")).value_or(QString()).trimmed();
  if (question.isEmpty()) co_return json(ToolOutput::error(QStringLiteral("question required")));
  ProjectState project = context.store->state();
  std::optional<WatchWindow> w = resolve(input, project);
  if (!w) co_return json(ToolOutput::error(QStringLiteral("Pass mediaId or clipId")));
  const bool framesAsked =
      ToolInput::text(input, QStringLiteral("engine")).value_or(QString()).toLower() == u"frames";
  w->refusal = FileTools::uploadRefusal(w->file, project);

  std::optional<QString> engineNote;
  if (w->refusal) {
    engineNote = *w->refusal + QStringLiteral(
                                   " Nothing of the file was sent out; answered from the on-device "
                                   "sound classes and levels.");
  } else if (w->moving && !framesAsked) {
    QCoro::Task<VideoOutcome> watching =
        videoEngine(ToolServices::of(context).reference, *w, question);
    VideoOutcome outcome = co_await std::move(watching);
    if (outcome.result) co_return std::move(*outcome.result);
    engineNote = std::move(outcome.engineNote);
  }
  QCoro::Task<ToolResult> answering =
      framesEngine(std::move(project), *w, question, std::move(engineNote));
  co_return co_await std::move(answering);
}

}  // namespace

namespace WatchTool {

const QString& framesPrompt() {
  static const QString text =
      QStringList{
          QStringLiteral(
              "You are the eyes and ears of qor, a video editor, answering ONE question about ONE "
              "window of footage. You get a contact sheet (tiles in reading order with the "
              "timestamp "
              "list), the transcript words in the window with times, the sounds an on-device "
              "classifier and the transcriber heard, and the measured audio levels. Answer in "
              "exactly three labelled sections, plain text, no markdown headers:\nVISIBLE: what "
              "the "
              "frames show that bears on the question. Each claim ends with the tile timestamp(s) "
              "it "
              "rests on, like (12.4s). Frames are sparse samples: say "),
          QStringLiteral("\"not observable in the sampled frames\""),
          QStringLiteral(
              " rather than guess what happened between tiles.\nSPOKEN: what is said that bears on "
              "the question, quoting the transcript verbatim with [start-end] times. If nothing "
              "relevant is spoken, say "),
          QStringLiteral("\"nothing relevant spoken\""),
          QStringLiteral(" (or "),
          QStringLiteral("\"no speech in window\""),
          QStringLiteral(
              ").\nAUDIBLE: non-speech sound (music, laughter, noise, silence) with times and the "
              "measured levels where they matter. If no evidence, say "),
          QStringLiteral("\"not observable\""),
          QStringLiteral(
              ".\nThen one line beginning ANSWER: the direct answer to the question in one or two "
              "sentences, or "),
          QStringLiteral("\"cannot tell from this window\""),
          QStringLiteral(
              " and what would settle it. Never invent detail the evidence does not carry. No em "
              "dashes."),
      }
          .join(QString());
  return text;
}

int tileCount(double length) {
  const double tiles = std::trunc(length / 3);
  if (!(tiles >= 6)) return 6;
  return static_cast<int>(std::min(tiles, 20.0));
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "watch_clip",
          R"(Looks at and listens to a window of a clip and answers a question about it. The answer comes in three evidence-labelled sections, VISIBLE, SPOKEN and AUDIBLE, every claim timestamped and 'not observable' where the evidence does not reach, then a one-line ANSWER. Frames across the window, the transcript words, the classifier's sounds and the measured levels go to a vision model, and the frame strip comes back with the answer; this build has no video model that watches the window itself, so this frames path always answers, with timestamps in source seconds. Timestamps are for navigation only: cut points need capture_frame checks and exact words need get_transcript. The window is capped at 120 s and defaults to the whole clip when it fits.)",
          {string("mediaId", R"(Library asset id (source seconds))"),
           string("clipId", R"(Timeline clip or audio item (its trimmed source range by default))"),
           string(
               "question",
               R"(What you want to know: 'is the product visible when she says the price?', 'does the audience react?')"),
           number("fromSeconds", R"(Window start, source seconds)"),
           number("toSeconds", R"(Window end, source seconds (≤ 120 s after fromSeconds))"),
           string(
               "engine",
               R"(Omit for the best available; 'frames' forces the offline frames + transcript path)")},
          {"question"}),
      {.body = watchClip, .readOnly = true});
}

}  // namespace WatchTool
