#pragma once
// The rule every tool that reads a path the model names goes by (list_files, measure_audio's
// "path", replace_audio's "path", analyze_audio's "path", import_media, import_lut, detect_cameras'
// files). A tool judges the path before it looks at anything there, so a refused path gets the same
// answer whether or not it exists; a folder's entries are judged one by one where their links lead.
//
// Read rule: a path is judged in its resolved form (links and dot segments
// resolved; for a path that does not exist, its nearest existing folder
// resolved). It may be read when no component of it is hidden (a name
// beginning with "."; credential stores such as ~/.ssh, ~/.gnupg and the
// desktop keyring live there), it lies outside qor's own data and settings
// folders (the secret store's fallback file lives there), and it lies in
// the home folder, under the volume roots (/media, /run/media, /mnt and the
// volume layout's roots) or under one of the project's attached sources.
//
// Uploads: a file whose bytes (or frames, or sound) a tool sends to a hosted
// service or shows the model (generate_video's still, generate_transition's
// and preview_cut's frames, isolate_voice_on_clip's and
// clone_voice_from_clip's sound, track_subject's footage and a tracked
// matte's background tracking, get_transcript's sound and the transcripts
// it starts) goes by the same rule, whether or not it is in the library, with
// one addition: media qor made or fetched itself in its data folder's media
// folders (sounds, video, references, lifted, drops, web-motion; no hidden
// name below the data folder) may go.
//
// Thread contract: `refusal` and the upload rule read the file system and
// may run on any thread.

#include "Engine/Model/ProjectState.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace FileTools {

// A leading "~" (alone or before "/") becomes the home folder.
QString expandTilde(const QString& path);

// `path` resolved as the read rule judges it.
QString resolvedPath(const QString& path);

// Why the agent may not read `path` (a sentence for the model), or nothing
// when it may.
std::optional<QString> refusal(const QString& path, const ProjectState& project);

// The refusal as a tool result: "error", "cause" "outside_allowed_folders",
// "retryable" false.
QJsonObject refusalResult(const QString& sentence);

// Why a tool may not send the file at `path` out (the upload rule above),
// or nothing when it may.
std::optional<QString> uploadRefusal(const QString& path, const ProjectState& project);
// The same for a file's URL: a URL that is not a local file is refused.
std::optional<QString> uploadRefusal(const QUrl& url, const ProjectState& project);
// The upload rule as a FrameCapture allowance over a copy of `project`
// (any thread).
std::function<bool(const QString& resolvedPath)> uploadAllowance(ProjectState project);

}  // namespace FileTools
