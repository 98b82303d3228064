// "add_captions_from_transcript".

#include "Agent/Executor/Tools/Text/CaptionTools.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/Text/TextTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Speech/Transcript.h"
#include "Engine/Speech/Transcription.h"
#include "Engine/Takes/TakeStores.h"
#include "Engine/TextStyles/TextStyles.h"
#include "Platform/NotificationHub.h"
#include "Platform/Text/Characters.h"

#include <QJsonArray>

#include <algorithm>

namespace CaptionTools {

namespace {

using ToolOutput::fail;
using ToolOutput::json;

using ToolInput::number;
using ToolInput::text;

constexpr double kPause = 0.45;    // seconds of silence that end a phrase
constexpr double kShortest = 0.2;  // seconds a caption lasts at least
constexpr double kEarly = 0.001;   // a word may start this much before its phrase

bool endsPhrase(const QString& word) {
  const QString t = TranscriptText::trimBlanks(word);
  if (t.isEmpty()) return false;
  const QChar last = t.back();
  return last == u'.' || last == u'!' || last == u'?' || last == QChar(0x2026) || last == u',';
}

const VideoClip* footage(const ProjectState& state, const QUuid& id) {
  const qsizetype i = state.clips.indexOfId(id);
  return i >= 0 ? &state.clips.at(i) : nullptr;
}

// The first track from `chosen` up to the top one that is unlocked and holds
// nothing where any caption goes (captions are timed to the speech, so they
// move up a track rather than along it); nothing when no track is.
std::optional<qint64> freeCaptionTrack(qint64 chosen, const QList<MotionClip>& captions,
                                       const ProjectState& state) {
  constexpr qint64 kTopTrack = 7;
  for (qint64 t = chosen; t <= kTopTrack; ++t) {
    if (DocumentQueries::isLockedVideoTrack(state, t)) continue;
    const QList<DocumentQueries::Span> taken = DocumentQueries::occupiedSpans(state, t);
    const bool clear = std::none_of(captions.begin(), captions.end(), [&](const MotionClip& c) {
      return std::any_of(taken.begin(), taken.end(), [&](const DocumentQueries::Span& s) {
        return c.timelineStart < s.end && c.timelineEnd() > s.start;
      });
    });
    if (clear) return t;
  }
  return std::nullopt;
}

// The preset the captions share: "style" as given, else the look's caption
// preset, else the ratio's default when the catalogue has it.
std::optional<QString> captionStyle(const QJsonObject& input, const ProjectState& state,
                                    const TextTools::TypeReader& learned) {
  if (const auto given = text(input, "style")) return given;
  if (state.styleProfileID)
    if (const auto look = learned(state); look && look->styleID)
      if (const auto preset = TextStyles::style(*look->styleID);
          preset && preset->role == u"caption")
        return look->styleID;
  const QString fallback = state.ratio == CanvasRatio::vertical ? QStringLiteral("caption-pill")
                                                                : QStringLiteral("cine-clean");
  if (TextStyles::style(fallback)) return fallback;
  return std::nullopt;
}

QCoro::Task<ToolResult> addCaptions(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const QString noClip = QStringLiteral("No footage clip with that id");
  const std::optional<QUuid> clipID = ToolInput::id(input, "clipId");
  if (!clipID || !footage(context.store->state(), *clipID)) co_return fail(noClip);
  const QUrl source = footage(context.store->state(), *clipID)->sourceURL;

  QCoro::Task<Result<Transcript>> fetching = transcriptSource(context)(source);
  Result<Transcript> fetched = co_await std::move(fetching);
  if (!fetched)
    co_return json(ToolFailure::result(fetched.error(), QStringLiteral("add_captions")));
  const Transcript transcript = fetched.take();
  // The document may have changed during the wait.
  const ProjectState& state = context.store->state();
  const VideoClip* found = footage(state, *clipID);
  if (!found) co_return fail(noClip);
  const VideoClip clip = *found;

  QList<TranscriptWord> kept;
  const double windowEnd = clip.sourceStart + clip.sourceDuration;
  for (const TranscriptWord& w : transcript.words)
    if (w.start < windowEnd && w.end > clip.sourceStart) kept.append(w);
  if (kept.isEmpty()) co_return fail(QStringLiteral("No speech in ") + clip.name + " to caption");
  const int maxWords = int(ToolInput::clampedInteger(input, "maxWords", 4, 2, 6));
  const QList<Phrase> said = phrases(kept, maxWords);
  if (said.isEmpty())
    co_return fail(QStringLiteral("Could not build captions from the transcript"));

  const qint64 track = TextTools::newTextTrack(input, state);
  if (DocumentQueries::isLockedVideoTrack(state, track))
    co_return fail(TextTools::lockedTrack(track));

  const double height = TextTools::canvasHeight(state);
  const std::optional<double> fontSize = number(input, "fontSize");
  const double sizeRel = std::clamp(fontSize.value_or(46) / height, 0.01, 0.5);
  const bool upper = ToolInput::boolean(input, "uppercase").value_or(false);
  const QString color =
      text(input, "colorHex").value_or(text(input, "color").value_or(QStringLiteral("#F1ECE5")));
  const double x = number(input, "x").value_or(0.5);
  const double y = number(input, "y").value_or(0.84);
  const QList<QList<MotionLayer::KaraokeWord>> karaoke = karaokeWords(kept, said, clip.playRate());

  const TextTools::TypeReader learned = TextTools::typeReader(context);
  const std::optional<QString> styleID = captionStyle(input, state, learned);
  std::optional<TextStyles::Style> style;
  if (styleID) {
    style = TextStyles::style(*styleID);
    if (!style) co_return fail(TextTools::unknownStyle(*styleID));
    TextStyles::ensureFonts(*style);
  }

  // Captions stay on the footage clip's own stretch of the timeline.
  const double clipStart = std::max(0.0, clip.timelineStart);
  const double clipEnd = clip.timelineEnd();
  const auto onTimeline = [&](double t) { return clip.timelineTime(t); };
  QList<MotionClip> captions;
  for (qsizetype k = 0; k < said.size(); ++k) {
    const Phrase& p = said[k];
    const double mappedStart = onTimeline(p.start);
    const double start = std::max(mappedStart, clipStart);
    const double end = std::min(onTimeline(p.end), clipEnd);
    if (!(end > start)) continue;
    MotionLayer layer =
        TextTools::baseLayer(upper ? p.text.toUpper() : p.text, color, x, y, sizeRel);
    if (style) {
      TextStyles::apply(*style, layer, height);
      if (fontSize) layer.sizeRel = sizeRel;
      if (const auto stated = number(input, "y")) layer.y = *stated;
      if (!input.contains("style")) TextTools::applyLearnedType(input, layer, state, learned);
    } else {
      TextTools::applyLearnedType(input, layer, state, learned);
    }
    TextStyles::applyProperties(input, layer);
    // Word times count from the caption's own start.
    const double shift = start - mappedStart;
    QList<MotionLayer::KaraokeWord> words = karaoke.value(k);
    for (MotionLayer::KaraokeWord& w : words) {
      w.start = std::max(0.0, w.start - shift);
      w.end = std::max(0.0, w.end - shift);
    }
    layer.words = words;
    MotionClip caption;
    caption.name = Characters::first(p.text, 20);
    caption.prompt = QStringLiteral("caption");
    caption.spec.durationSeconds = std::max(kShortest, end - start);
    caption.spec.background = QStringLiteral("transparent");
    caption.spec.layers = {layer};
    caption.spec.persistent = false;
    caption.timelineStart = start;
    caption.track = track;
    captions.append(caption);
  }
  if (captions.isEmpty())
    co_return fail(QStringLiteral("Captions all landed outside the clip's range"));
  const std::optional<qint64> placed = freeCaptionTrack(track, captions, state);
  if (!placed)
    co_return fail(QStringLiteral("No video track from ") + ToolOutput::videoTrackLabel(track) +
                   QStringLiteral(" up is free where the captions go — clear room or pass "
                                  "another track (nothing was written)"));
  for (MotionClip& c : captions) c.track = *placed;

  if (!StoreEdits::addCaptions(edit, *context.store, captions, *placed))
    co_return json(EditTools::stoppedError());

  QJsonArray ids;
  QList<QUuid> motionIDs;
  for (const MotionClip& c : captions) {
    ids.append(uuidText(c.id));
    motionIDs.append(c.id);
  }
  if (styleID && context.takes) {
    const QString group =
        context.takes->caption().adopt(uuidText(QUuid::createUuid()), motionIDs, *styleID);
    NotificationHub::shared().post(QStringLiteral("qor.captionAudition"), group);
  }
  QJsonObject result{
      {"ok", true},
      {"count", captions.size()},
      {"track", ToolOutput::videoTrackLabel(*placed)},
      {"textIds", ids},
      {"spanSeconds", QJsonArray{ToolOutput::r3(captions.first().timelineStart),
                                 ToolOutput::r3(captions.last().timelineEnd())}},
      {"note", QStringLiteral("Restyle them all at once with update_text textIds. Check one with "
                              "capture_frame. A style card opened under your message \u2014 the "
                              "user can swap looks there themselves, so don't offer to restyle.")}};
  if (styleID) result.insert("style", *styleID);
  if (const auto report = TextTools::textRenderReport(captions.first(), context.store->state()))
    result.insert("firstCaptionRendered", *report);
  co_return json(result);
}

}  // namespace

QList<Phrase> phrases(const QList<TranscriptWord>& words, int maxWords) {
  QList<Phrase> out;
  QList<const TranscriptWord*> pending;
  const auto flush = [&] {
    if (pending.isEmpty()) return;
    QStringList texts;
    for (const TranscriptWord* w : pending) texts.append(w->text);
    out.append({TranscriptText::trimBlanks(texts.join(u' ')), pending.first()->start,
                pending.last()->end});
    pending.clear();
  };
  for (qsizetype i = 0; i < words.size(); ++i) {
    const TranscriptWord& w = words[i];
    pending.append(&w);
    const bool pauseNext = i + 1 < words.size() && words[i + 1].start > w.end + kPause;
    if (pending.size() >= maxWords || endsPhrase(w.text) || pauseNext) flush();
  }
  flush();
  return out;
}

QList<QList<MotionLayer::KaraokeWord>> karaokeWords(const QList<TranscriptWord>& words,
                                                    const QList<Phrase>& phrases, double rate) {
  const double s = rate;
  QList<QList<MotionLayer::KaraokeWord>> out;
  qsizetype cursor = 0;  // never moves back
  for (const Phrase& p : phrases) {
    QList<MotionLayer::KaraokeWord> mine;
    while (cursor < words.size() && words[cursor].start < p.end) {
      const TranscriptWord& w = words[cursor++];
      if (w.start < p.start - kEarly) continue;
      mine.append({TranscriptText::trimBlanks(w.text), std::max(0.0, (w.start - p.start) / s),
                   std::max(0.0, (w.end - p.start) / s)});
    }
    out.append(mine);
  }
  return out;
}

TranscriptSource transcriptSource(const ToolContext& context) {
  const std::shared_ptr<const Seams>& set = ToolServices::of(context).captionTools;
  return set && set->transcripts ? set->transcripts : TranscriptSource(&Transcription::transcribed);
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  using ToolSchema::number;  // not the input reader of this file
  table.add(
      tool(
          "add_captions_from_transcript",
          R"(Captions a clip in ONE call: reads the clip's cached transcript, chunks the words into short readable captions, and places them as back-to-back text clips timed to the speech. This is the only sanctioned way to caption: never loop add_text over lines. A bare 'add captions' request is two calls in all: get_project_state, then this tool (no survey_footage or get_transcript first). Choose the style from what the video IS and say which and why in one line: "cine-clean" is the default for talking heads, documentaries and most horizontal footage; "film-yellow" for graded, moody, film-look colour; "doc-serif" for storytelling, voice-over and memoir; "serif-italic" for poetry, interior monologue and slow footage; "editorial-caps" for fashion, travel, b-roll and brand films; "mono-verite" for archival, process, tech and behind-the-scenes; for vertical or social video "caption-pill" (phone-safe) or "karaoke-pop" (heavy caps with the spoken word lit in gold). A studied reference's caption look wins over all of these. After captioning a style card appears under your message where the user swaps styles, so a restyle needs no second run. Defaults: 4 words per caption (2-6), 46 px, centre x 0.5, y 0.84 (lower third), on the track above the footage.)",
          {string("clipId", R"(The footage clip whose speech to caption)"),
           string(
               "style",
               R"(Preset id from list_text_styles (cine-clean, film-yellow, doc-serif, serif-italic, editorial-caps, mono-verite, caption-pill, karaoke-pop); applied first, other props override)"),
           number("track", R"(Video track for the captions; defaults above the footage)"),
           number("maxWords", R"(Words per caption, 2-6. Default 4)"),
           number("fontSize", R"(Canvas px; default 46)"), string("fontName", R"(From list_fonts)"),
           string("fontWeight", R"(thin..black)"), string("colorHex", R"(#RRGGBB)"),
           number("x", R"(0..1, default 0.5)"), number("y", R"(0..1, default 0.84 (lower third))"),
           number("shadowOpacity", R"(0..1)"), number("shadowRadius", R"(px at 1080p)"),
           string("backgroundHex", R"(Caption pill color)"), number("backgroundOpacity", R"(0..1)"),
           boolean("uppercase", R"(Force uppercase captions)")},
          {"clipId"}),
      {.body = addCaptions, .timeLimit = 600, .chipLabel = fixed("Captioning the clip")});
}

}  // namespace CaptionTools
