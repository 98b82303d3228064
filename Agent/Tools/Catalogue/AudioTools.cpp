#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> audioTools() {
  return {
      tool(
          "replace_audio",
          R"(Swaps the sound on a clip for another file in one call, keeping its position and length. It replaces the sequence unlink_clip, delete_clips, add_media_to_timeline, link_clips: for example after a take was repaired outside qor, or to drop a cleaner recording under the same picture. Give the replacement as path or mediaId. gainDb (-60..+40) trims it as it lands; sourceStartSec (default 0) picks where in it to start.)",
          {string("clipId", R"(The video clip whose audio to replace)"),
           string("path", R"(Absolute path to the replacement audio or video file)"),
           string("mediaId", R"(Or a library asset id)"),
           number("sourceStartSec", R"(Where to start in the replacement (default 0))"),
           number("gainDb", R"(Level trim for the replacement, -60..+40)")},
          {"clipId"}),
      tool(
          "measure_mix",
          R"(Reports what can actually be HEARD between two timeline seconds: every audio item in the window at the level it lands in the mix (volume and mutes folded in), the loudest foreground source, the loudest bed, and the separation between them. Separation is the number that matters: under 3 dB a line is inaudible under the music; 10-15 dB is comfortable. Run it over every section with dialogue before calling an edit finished: a buried line looks fine on the timeline and in the waveform.)",
          {number("fromSeconds", R"(Window start on the timeline)"),
           number("toSeconds", R"(Window end)")},
          {"fromSeconds", "toSeconds"}),
      tool(
          "measure_audio",
          R"(Levels for one audio item, a video clip's linked audio, or a media file: speech level (90th percentile), noise floor (10th percentile), peak, RMS and signal-to-noise ratio, in dBFS. A signal-to-noise ratio under about 15 dB means audible room noise; a speech level below about -30 dBFS will not sit over music. Use it to compare takes, find a recording that needs help, or check a source before placing it. One of audioItemId, clipId or path names the sound.)",
          {string("audioItemId", R"(Timeline audio item id)"),
           string("clipId", R"(Video clip id — measures its linked audio)"),
           string("path", R"(Or an absolute file path)")}),
      tool(
          "analyze_audio",
          R"(Measures the real beat grid of music in any audio or video file (library asset or path): BPM, seconds per beat (beatSec), seconds per bar and the first strong downbeat (firstDownbeatSec). Beat n falls at firstDownbeatSec + n × beatSec; bars (4 beats) hit hardest. Use it on a music asset before building beat-synced motion, then land every word entrance, cut and counter completion on beat times. Music from generate_music already carries its grid.)",
          {string("mediaId", R"(Library asset id of the music)"),
           string("path", R"(Or: absolute path to an audio file, ~ allowed)")}),
      tool(
          "isolate_voice_on_clip",
          R"(Sound enhancement: THE tool for 'make this sound better' or 'clean up the audio'. Strips background noise (traffic, hum, room tone, wind, music) and leaves studio-quality speech. Works on AUDIO timeline items; for a video clip's embedded audio run separate_audio first. The clip keeps its exact timing. Afterwards a strength card opens under your message, where the user A/B-compares against the unprocessed sound and softens the effect: apply it ONCE and never re-run it to adjust. Results are cached per source. studio true selects the studio tier: the same performance re-rendered through the creator's cloned voice (speech-to-speech), which gives an outdoor or phone microphone a studio microphone's body; it needs the project's cloned voice (clone_voice_from_clip, with consent, first) and makes a second service call.)",
          {string("clipId", R"(Id of the audio timeline item to clean)"),
           boolean(
               "studio",
               R"(Also re-render through the creator's cloned voice for studio-mic body (needs a cloned voice). Default false.)")},
          {"clipId"}),
      tool(
          "set_volume_envelope",
          R"(Draws a volume automation curve on any clip's audio from points {atSec (clip-local seconds), level 0-1.5, curve "linear", "hold" or "sCurve"}, sorted or not. For manual rides: swells into a drop, music pulled up in a gap, a noisy passage ridden down. The envelope replaces the clip's flat volume; fades still apply at its edges. clear true removes the envelope and goes back to flat volume. For music under speech, duck_audio computes the envelope automatically.)",
          {string("clipId", R"(Video clip or audio item id)"),
           objectArray(
               "points",
               R"(Envelope points in clip-local seconds, sorted or not: atSec, level 0-1.5, curve)",
               {number("atSec", nullptr), number("level", nullptr),
                oneOf("curve", {"linear", "hold", "sCurve"}, nullptr)}),
           boolean("clear", R"(true removes the envelope (back to flat volume))")},
          {"clipId"}),
      tool(
          "duck_audio",
          R"(Ducks a music bed under speech automatically: reads the transcript of every dialogue item that overlaps the bed, finds the spoken spans, and writes a volume envelope that dips the bed during speech and swells it back in the gaps. Call it after the cut is settled and the bed is placed; re-running replaces the previous ducking. Defaults: duckLevel 30% of the bed's normal volume, attackSec 0.25, releaseSec 0.4.)",
          {string("clipId", R"(The music bed's audio item id)"),
           number("duckLevel", R"(Bed volume under speech; default 30% of its normal volume)"),
           number("attackSec", R"(Dip-down ramp, default 0.25)"),
           number("releaseSec", R"(Swell-back ramp, default 0.4)")},
          {"clipId"}),
      tool(
          "quantize_cuts_to_beats",
          R"(Nudges cut points on V1 to the music's beat grid (the montage move). Given the music audio item, every V1 clip boundary in range moves to the nearest beat, or bar with grid "bar", within maxShiftSec (default 0.4); cuts further from the grid stay put. It moves boundaries by trimming, so the track stays packed. For b-roll and montage sections after assembling, NEVER for dialogue, where a beat-snapped cut would land mid-word; speech cuts stay snapped to speech. grid defaults to "beat".)",
          {string("audioItemId", R"(The music audio item whose grid to snap to)"),
           number("fromSec", R"(Only quantize cuts after this timeline second)"),
           number("toSec", R"(Only quantize cuts before this timeline second)"),
           oneOf("grid", {"beat", "bar"}, R"(Snap target; default beat)"),
           number("maxShiftSec",
                  R"(Max nudge per cut, default 0.4; cuts further from the grid stay put)")},
          {"audioItemId"}),
      tool(
          "detect_sounds",
          R"(Listens to a file with an on-device sound classifier that knows exactly four labels: speech, music, noise and silence (no other class, such as laughter or applause, exists). Returns merged time ranges per label with confidence, plus the dominant labels. Runs offline and is cached per file. Use it to find music already baked into footage, silences to cut on, or the noise that ruined a take. A timeline clip is analysed through its source, windowed to the trimmed range. minConfidence 0-1, default 0.5.)",
          {string("mediaId", R"(Library asset id)"),
           string("clipId",
                  R"(A timeline clip or audio item (its source, windowed to the trimmed range))"),
           string("path", R"(Absolute path to any media file)"),
           number("fromSeconds", R"(Window start, source seconds)"),
           number("toSeconds", R"(Window end, source seconds)"),
           number("minConfidence", R"(0-1, default 0.5)")}),
  };
}

}  // namespace ToolFamilies
