#include "Agent/Tools/ToolChipLabels.h"

#include "Platform/Text/Characters.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace ToolChipLabels {

namespace {

const QString kOpen = QStringLiteral("\u201C");   // “
const QString kClose = QStringLiteral("\u201D");  // ”
const QString kTimes = QStringLiteral("\u00D7");  // ×

// Reads tool input fields by the label rules: numbers include Booleans,
// strings are only strings, lists are arrays of anything.
struct Input {
  QJsonObject fields;

  std::optional<double> number(const char* key) const {
    const QJsonValue v = fields.value(QLatin1String(key));
    if (v.isDouble()) return v.toDouble();
    if (v.isBool()) return v.toBool() ? 1.0 : 0.0;
    return std::nullopt;
  }
  std::optional<QString> string(const char* key) const {
    const QJsonValue v = fields.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
  }
  std::optional<qsizetype> count(const char* key) const {
    const QJsonValue v = fields.value(QLatin1String(key));
    return v.isArray() ? std::optional<qsizetype>(v.toArray().size()) : std::nullopt;
  }
  // "%.1fs" of a number field.
  std::optional<QString> seconds(const char* key) const {
    const auto n = number(key);
    return n ? std::optional<QString>(QString::asprintf("%.1fs", *n)) : std::nullopt;
  }
};

QString quoted(const QString& text, int n) { return kOpen + Characters::first(text, n) + kClose; }

// The last component of a path; trailing slashes are ignored, so
// "/media/me/Card/" gives "Card" and "/" gives "/".
QString lastComponent(const QString& path) {
  QString p = path;
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  if (p == QLatin1String("/")) return p;
  return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString titleCase(const QString& name) {
  QStringList words =
      QString(name).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
  for (QString& w : words) {
    if (!w.isEmpty()) w = w.left(1).toUpper() + w.mid(1).toLower();
  }
  return words.join(QLatin1Char(' '));
}

using Rule = std::function<QString(const Input&)>;

// A label that does not depend on the input.
Rule fixed(const char* text) {
  const QString label = QString::fromUtf8(text);
  return [label](const Input&) { return label; };
}

// "<prefix><field text>" when the field is usable, else `otherwise`.
Rule withString(const char* key, const char* prefix, int maxChars, const char* otherwise,
                const char* suffix = "") {
  return [=](const Input& in) {
    if (const auto s = in.string(key))
      return QString::fromUtf8(prefix) + quoted(*s, maxChars) + QString::fromUtf8(suffix);
    return QString::fromUtf8(otherwise);
  };
}

Rule withSeconds(const char* key, const char* prefix, const char* otherwise) {
  return [=](const Input& in) {
    if (const auto s = in.seconds(key)) return QString::fromUtf8(prefix) + *s;
    return QString::fromUtf8(otherwise);
  };
}

Rule lookingFor() {
  return [](const Input& in) {
    const auto q = in.string("query");
    if (q && !q->isEmpty()) return QStringLiteral("Looking for ") + quoted(*q, 30);
    return QStringLiteral("Looking for a shot");
  };
}

const QHash<QString, Rule>& rules() {
  static const QHash<QString, Rule> table = {
      {"get_project_state", fixed("Reading the timeline")},
      {"relink_to_sources",
       [](const Input& in) {
         if (const auto f = in.string("folder"))
           return QStringLiteral("Relinking to ") + lastComponent(*f);
         return QStringLiteral("Relinking to camera originals");
       }},
      {"import_media",
       [](const Input& in) {
         if (const auto p = in.string("path"))
           return QStringLiteral("Importing ") + lastComponent(*p);
         return QStringLiteral("Importing media");
       }},
      {"add_media_to_timeline", fixed("Placing a clip on the timeline")},
      {"move_clip", withSeconds("toSeconds", "Moving a clip to ", "Moving a clip")},
      {"separate_audio", fixed("Separating the audio")},
      {"split_clip", withSeconds("atSeconds", "Cutting at ", "Cutting a clip")},
      {"delete_clips",
       [](const Input& in) {
         const auto n = in.count("clipIds");
         if (n && *n != 1) return QStringLiteral("Removing %1 clips").arg(*n);
         return QStringLiteral("Removing a clip");
       }},
      {"ripple_delete",
       [](const Input& in) {
         const auto n = in.count("clipIds");
         if (n && *n != 1) return QStringLiteral("Cutting %1 clips and closing the gaps").arg(*n);
         return QStringLiteral("Cutting a clip and closing the gap");
       }},
      {"split_audio", withSeconds("atSeconds", "Cutting the audio at ", "Cutting the audio")},
      {"add_transition", fixed("Adding a dissolve")},
      {"remove_transition", fixed("Removing a transition")},
      {"add_marker",
       [](const Input& in) {
         const auto name = in.string("name");
         if (name && !name->isEmpty())
           return QStringLiteral("Marking \"") + *name + QLatin1Char('"');
         return QStringLiteral("Dropping a marker");
       }},
      {"set_in_out", fixed("Marking the range")},
      {"trim_clip", fixed("Trimming a clip")},
      {"set_clip_speed",
       [](const Input& in) {
         if (const auto speed = in.number("speed"))
           return QStringLiteral("Setting speed to ") + QString::asprintf("%.3g", *speed) + kTimes;
         return QStringLiteral("Changing speed");
       }},
      {"set_clip_audio", fixed("Adjusting the sound")},
      {"add_text", withString("content", "Adding title ", 24, "Adding a title")},
      {"update_text", fixed("Editing a title")},
      {"add_captions_from_transcript", fixed("Captioning the clip")},
      {"set_clip_transform",
       [](const Input& in) {
         if (in.fields.contains(QLatin1String("animate"))) return QStringLiteral("Pushing in");
         const auto scale = in.number("scale");
         if (scale && *scale > 1.0)
           return QStringLiteral("Punching in to ") + QString::asprintf("%.3g", *scale) + kTimes;
         return QStringLiteral("Reframing a clip");
       }},
      {"set_canvas_ratio",
       [](const Input& in) {
         if (const auto r = in.string("ratio")) return QStringLiteral("Switching to ") + *r;
         return QStringLiteral("Changing the frame");
       }},
      {"set_clip_grade", fixed("Grading the color")},
      {"create_motion_clip", withString("name", "Animating ", 24, "Building an animation")},
      {"update_motion_clip", fixed("Refining the animation")},
      {"get_transcript", fixed("Listening to the speech")},
      {"find_repeated_takes", fixed("Comparing the takes")},
      {"analyze_reference",
       [](const Input& in) {
         if (const auto u = in.string("url")) {
           const QUrl url(*u, QUrl::StrictMode);
           if (url.isValid() && !url.host().isEmpty())
             return QStringLiteral("Studying the reference from ") + url.host();
         }
         if (const auto p = in.string("path"))
           return QStringLiteral("Studying ") + lastComponent(*p);
         return QStringLiteral("Studying the reference");
       }},
      {"save_style_profile", withString("name", "Keeping the ", 24, "Keeping the look", " look")},
      {"apply_style_profile", fixed("Applying the look")},
      {"list_style_profiles", fixed("Browsing the looks")},
      {"generate_music", withString("prompt", "Composing ", 30, "Composing the music")},
      {"isolate_voice_on_clip", fixed("Cleaning up the voice")},
      {"clone_voice_from_clip", fixed("Learning the voice")},
      {"generate_voiceover", withString("text", "Speaking ", 30, "Recording a voiceover")},
      {"set_volume_envelope", fixed("Riding the volume")},
      {"duck_audio", fixed("Ducking the music under the speech")},
      {"quantize_cuts_to_beats", fixed("Snapping cuts to the beat")},
      {"web_search", withString("query", "Searching the web for ", 40, "Searching the web")},
      {"close_gaps", fixed("Closing the gaps")},
      {"analyze_audio", fixed("Finding the beat")},
      {"generate_sfx", withString("text", "Conjuring ", 30, "Conjuring a sound")},
      {"list_luts", fixed("Browsing looks")},
      {"detect_cameras", fixed("Reading the cameras")},
      {"find_shots", lookingFor()},
      {"find_moments", lookingFor()},
      {"attach_source", fixed("Attaching the drive")},
      {"assemble_from_story", fixed("Building the story from the footage")},
      {"list_files",
       [](const Input& in) {
         if (const auto p = in.string("path")) {
           const QString name = lastComponent(*p);
           return QStringLiteral("Browsing ") + (name.isEmpty() ? *p : name);
         }
         return QStringLiteral("Browsing the drives");
       }},
      {"import_lut", fixed("Importing looks")},
      {"set_clip_blend",
       [](const Input& in) {
         if (const auto m = in.string("mode"))
           return QStringLiteral("Blending (") + *m + QLatin1Char(')');
         return QStringLiteral("Setting the blend");
       }},
      {"capture_frame", fixed("Looking at the frame")},
      {"inspect_motion", fixed("Watching the motion")},
      {"survey_footage", fixed("Surveying the footage")},
      {"delegate_research",
       [](const Input& in) {
         const auto n = in.count("tasks");
         if (n && *n > 1)
           return QStringLiteral("Studying the footage \u2014 %1 researchers in parallel").arg(*n);
         return QStringLiteral("Studying the footage");
       }},
      {"assemble_cut",
       [](const Input& in) {
         const auto n = in.count("spans");
         if (n && *n >= 1) return QStringLiteral("Assembling the cut \u2014 %1 selects").arg(*n);
         return QStringLiteral("Assembling the cut");
       }},
      {"verify_timeline", fixed("Checking the cut")},
      {"seek", withSeconds("seconds", "Jumping to ", "Moving the playhead")},
      {"play_pause", fixed("Playback")},
      {"undo", fixed("Undoing")},
      {"redo", fixed("Redoing")},
      {"export_video",
       [](const Input& in) {
         if (const auto r = in.string("resolution")) return QStringLiteral("Exporting ") + *r;
         return QStringLiteral("Exporting");
       }},
  };
  return table;
}

}  // namespace

QString chipLabel(const QJsonObject& toolUse) {
  const QJsonValue nameValue = toolUse.value(QLatin1String("name"));
  const QString name = nameValue.isString() ? nameValue.toString() : QStringLiteral("tool");
  const Input input{toolUse.value(QLatin1String("input")).toObject()};
  const auto rule = rules().constFind(name);
  if (rule != rules().constEnd()) return (*rule)(input);
  return titleCase(name);
}

}  // namespace ToolChipLabels
