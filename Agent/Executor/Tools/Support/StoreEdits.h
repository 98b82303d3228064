#pragma once
// The document edits that the text, motion, effect, grade, brand and look
// tools end in. Each edit receives values its tool has already read and validated, and
// the tool call's right to write (`edit`: nothing is written once the call
// was abandoned), makes its whole change as one undoable change of the store, and reports
// back at most a flag, an index or a count for the tool to word its result.
// An edit that would change nothing (no id matched, every match locked, the
// values already in place) records no undo step.
//
// Ids are compared as text with the items' canonical upper-case UUID form;
// "all" stands for every video clip (and, for effects, every effect) where
// stated. The edits never fail (the motion update refuses what it states)
// and touch nothing else: no timing of other items, no tracks (a new motion
// clip may raise the track count), no links, no markers.
//
// Main thread only.

#include "Engine/Effects/ClipEffectInput.h"
#include "Engine/Model/BrandKit.h"
#include "Engine/Model/GradeSettings.h"
#include "Engine/Model/MotionClip.h"
#include "Engine/Model/MotionLayer.h"
#include "Engine/Model/MotionSpec.h"
#include "Engine/Model/SubjectMaskMode.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ProjectStore;
struct ClipEffect;

namespace EditTools {
class Edit;
}
namespace SubjectMasking {
struct Services;
}

namespace StoreEdits {

// What the edits use of the effect, grade, text-style and subject
// subsystems. Loose grade keys go through GradeInput, loose effect keys
// through ClipEffectInput, text styles and loose text keys through
// TextStyles, subject words through SubjectMasking (standardServices); the
// least services recognise no subject (a behind-subject value other than
// "off" leaves the setting alone, and a subject mask keeps no mode: the
// person matte). The call's record travels in its ToolServices
// (ToolServices::storeEdits); the edits below that use it take it.
struct Services {
  // Loose grade keys applied to a grade in place (GradeInput::apply).
  std::function<void(const QJsonObject& input, GradeSettings& grade)> applyGrade;
  // Loose effect keys applied to an effect in place
  // (ClipEffectInput::applyEffectInput, reading modes with `subjectMode`,
  // the record's own reader).
  std::function<void(const QJsonObject& input, ClipEffect& effect,
                     const ClipEffectInput::SubjectModeReader& subjectMode)>
      applyEffect;
  // A "subjectMode" argument (any value; undefined when missing) read as a
  // subject matte mode, or none.
  std::function<std::optional<SubjectMaskMode>(const QJsonValue& value)> subjectMode;
  // Applies the text style with that id to a text layer sized for a canvas
  // `canvasHeight` pixels high; false when there is no such style.
  std::function<bool(const QString& styleID, MotionLayer& layer, double canvasHeight)>
      applyTextStyle;
  // Maps a loose dictionary (weight, shadow, stroke, colour...) onto a text
  // layer's fields.
  std::function<void(const QJsonObject& input, MotionLayer& layer)> applyTextProperties;
  // A behind-subject argument (true, false, "person" or a subject name):
  // nullopt when missing or not recognised (leave the clip's setting alone),
  // else the matte mode to store (none for false).
  std::function<std::optional<std::optional<SubjectMaskMode>>(const QJsonValue& value)>
      behindSubjectMode;
};
// What `behindSubjectMode` reads while no subject is recognised: false,
// "false", "off", "none" and blank text (any case, trimmed) bring the clip
// in front (the mode is cleared); any other value leaves it alone.
std::optional<std::optional<SubjectMaskMode>> clearingBehindSubject(const QJsonValue& value);
// Without text styles: loose text keys change nothing and no style exists.
Services leastServices();
// leastServices() with the text-style catalogue and the subject words
// (SubjectMasking::subjectMode, behindSubjectMode) read with a copy of
// `subjects`; what a call is given unless a test hands it others.
Services standardServices(const SubjectMasking::Services& subjects);

// "update_text": with "delete" true removes the motion clips whose ids are in
// `targetIDs`; otherwise restyles the clips at `targetIndices` (indices into
// `motions`, in the given order). Returns whether the document changed.
bool updateText(const EditTools::Edit& edit, ProjectStore& store, const Services& with,
                const QJsonObject& input, const QStringList& targetIDs,
                const QList<int>& targetIndices);
// "set_brand_kit": the kit becomes the document's brand (a kit with nothing
// set is stored as an empty kit), one undo step on every call, also when
// the kit is already in place. False only when the call was abandoned.
bool setBrandKit(const EditTools::Edit& edit, ProjectStore& store, const BrandKit& kit);

// ---- new text and captions (StoreEditsText.cpp) ----
// Each appends its clips to `motions` as one undo step, raising
// `videoTrackCount` to the track + 1 when the track does not exist yet.
// False only when the call was abandoned.
// "add_text": one text clip.
bool addText(const EditTools::Edit& edit, ProjectStore& store, const MotionClip& clip);
// "add_captions_from_transcript": the captions, all on `track`.
bool addCaptions(const EditTools::Edit& edit, ProjectStore& store, const QList<MotionClip>& clips,
                 qint64 track);
// "set_clip_grade": the primary grade of each matching video clip on an
// unlocked track gets the input's grade keys. Returns whether any clip
// matched.
bool setClipGrade(const EditTools::Edit& edit, ProjectStore& store, const Services& with,
                  const QString& clipID, const QJsonObject& input);

struct EffectUpdate {
  bool found = false;
  int index = -1;  // the effect's final place in its stack
};
// "update_clip_effect": one effect of one video clip on an unlocked track,
// optionally moved to "index" (clamped into the stack).
EffectUpdate updateClipEffect(const EditTools::Edit& edit, ProjectStore& store,
                              const Services& with, const QString& clipID, const QString& effectID,
                              const QJsonObject& input);
// "remove_clip_effect": removes effects from matching video clips on
// unlocked tracks; with effect id "all" the whole stack goes and the base
// grade returns to neutral (a clip without stages is left as it is).
// Returns the number of effects removed.
int removeClipEffect(const EditTools::Edit& edit, ProjectStore& store, const QString& clipID,
                     const QString& effectID);
// "create_motion_clip" (StoreEditsMotion.cpp): appends `clip`, already
// placed on the current document (a free unlocked track, a legal start),
// raising `videoTrackCount` when its track does not exist yet. False, with
// nothing written, once the call was abandoned.
bool createMotionClip(const EditTools::Edit& edit, ProjectStore& store, const MotionClip& clip);

struct MotionUpdate {
  bool found = false;  // a motion clip had that id
  QString error;       // the refusal for the model; empty when written or unchanged
};
// "update_motion_clip" (StoreEditsMotion.cpp): replaces the first matching
// motion clip's spec whole; "name" (text) replaces its name; a non-empty
// "prompt" becomes the prompt, or follows the stored one after " → ".
// Refuses, writing nothing, a clip on a locked track ("That clip's track
// is locked") and a longer document that would run into the next item on
// its track (the error gives the room left). The clip never moves.
MotionUpdate updateMotionClip(const EditTools::Edit& edit, ProjectStore& store,
                              const QString& clipID, const MotionSpec& spec,
                              const QJsonObject& input);
// "save_style_profile", "apply_style_profile": the project's active look id;
// nullopt clears it (the saved look files are not touched).
bool setStyleProfile(const EditTools::Edit& edit, ProjectStore& store,
                     const std::optional<QString>& profileID);

}  // namespace StoreEdits
