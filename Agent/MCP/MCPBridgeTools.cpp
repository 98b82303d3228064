// The bridge's dispatch and the tools that exist only for outside agents:
// the project tools, "run_qor_agent", and the owner-consent gate in front of
// voice cloning. The take tools are in MCPTakeTools.cpp.

#include "Agent/MCP/MCPBridge.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Session/AgentSession.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Engine/Takes/VoiceConsent.h"

#include <QDir>
#include <QFileInfo>

namespace {

QJsonObject prop(const char* type, const char* description = nullptr) {
  QJsonObject p{{"type", type}};
  if (description) p.insert(QStringLiteral("description"), description);
  return p;
}

QJsonObject tool(const char* name, const QString& description, const QJsonObject& properties,
                 const QStringList& required = {}) {
  QJsonObject schema{{"type", "object"}, {"properties", properties}};
  if (!required.isEmpty())
    schema.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
  return QJsonObject{{"name", name}, {"description", description}, {"inputSchema", schema}};
}

std::optional<QString> text(const QJsonObject& input, const QString& key) {
  const QJsonValue v = input.value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

QJsonObject error(const QString& message) { return QJsonObject{{"error", message}}; }

const QString kNotReady = QStringLiteral("The editor is not ready yet");

// The name of the video clip or audio item the clone call's "clipId" names;
// none when it names neither.
std::optional<QString> cloneClipName(const ProjectStore* store, const QJsonObject& input) {
  const std::optional<QUuid> id = ToolInput::id(input, QStringLiteral("clipId"));
  if (!store || !id) return std::nullopt;
  for (const VideoClip& c : store->state().clips)
    if (c.id == *id) return c.name;
  for (const AudioClip& a : store->state().audio)
    if (a.id == *id) return a.name;
  return std::nullopt;
}

// Why `path` may not be a project file for `tool`, or nothing. Project files
// are absolute paths ending in ".qor" that are not symbolic links; a save
// never replaces a file that is not a readable qor project.
std::optional<QString> projectPathRefusal(const QString& path, bool forSave) {
  if (!QDir::isAbsolutePath(path))
    return QStringLiteral("Give an absolute path ending in .qor, not ") + path;
  if (!path.endsWith(QLatin1Char('.') + ProjectFile::extension(), Qt::CaseInsensitive))
    return QStringLiteral("Project files end in .qor: ") + path;
  const QFileInfo info(path);  // the path itself: a link is not followed below
  if (!info.isSymLink() && !info.exists()) {
    if (forSave) return std::nullopt;  // a new file
    return QStringLiteral("No project file at ") + path;
  }
  if (info.isSymLink()) return QStringLiteral("Not following the symbolic link ") + path;
  if (!info.isFile()) return QStringLiteral("Not a project file: ") + path;
  if (forSave && !ProjectFile::readEnvelope(path))
    return QStringLiteral("Not overwriting ") + path +
           QStringLiteral(": it is not a qor project. Choose another path.");
  return std::nullopt;
}

}  // namespace

const QJsonArray& MCPBridge::bridgeTools() {
  static const QJsonArray kTools{
      tool("new_project",
           QStringLiteral("Start a fresh, empty, untitled project. Detaches from any previously "
                          "open project file so autosave cannot overwrite it. Do this first when "
                          "building something from scratch."),
           {{"name", prop("string", "Optional project name")}}),
      tool("open_project", QStringLiteral("Open a .qor project file by absolute path."),
           {{"path", prop("string", "Absolute path to a .qor file")}}, {"path"}),
      tool("save_project",
           QStringLiteral("Save the project. With `path`, saves there (and the project adopts "
                          "that file); without, saves to the project's current file. A brand-new "
                          "project needs a path once."),
           {{"path", prop("string", "Absolute destination path ending in .qor")}}),
      tool("list_takes",
           QStringLiteral("List open audition groups (music beds, voiceovers, flub-fix patches, "
                          "generative transitions) awaiting a keep/discard decision. Generation "
                          "tools open these; use take_action to steer and settle them."),
           {}),
      tool("take_action",
           QStringLiteral(
               "Act on an audition group from list_takes. Actions: keep (commit the current "
               "take), discard (remove it and restore the timeline), select (switch to take "
               "`index`), another (generate one more take), refine (steer and regenerate; pass "
               "`phrase` \u2014 for voice groups it must match a named refinement: Warmer, Slower, "
               "Faster, More energy, Flatter read), reimagine (video only: replace the prompt "
               "entirely with `phrase`), switch_voice (voice only: pass `voiceId`), toggle_ab "
               "(voice patches only: A/B the fix against the original), reopen (bring back a kept "
               "group)."),
           {{"groupId", prop("string")},
            {"action", prop("string",
                            "keep | discard | select | another | refine | reimagine | "
                            "switch_voice | toggle_ab | reopen")},
            {"index", prop("number", "Take index, for select")},
            {"phrase", prop("string", "Steering text, for refine/reimagine")},
            {"voiceId", prop("string", "ElevenLabs voice id, for switch_voice")},
            {"voiceName", prop("string", "Display name for switch_voice")}},
           {"groupId", "action"}),
      tool("run_qor_agent",
           QStringLiteral("Hand a plain-English editing brief to qor's own agent and wait for the "
                          "whole run (it imports, cuts, generates, verifies with its own vision). "
                          "Minutes-long; progress streams. Use for delegation; use the direct "
                          "tools when you want precise control."),
           {{"prompt", prop("string", "The editing ask, plain English")}}, {"prompt"}),
  };
  return kTools;
}

QCoro::Task<QJsonObject> MCPBridge::dispatch(QString name, QJsonObject input, Progress progress,
                                             std::shared_ptr<CancelSignal> cancel) {
  if (name == u"new_project") co_return textResult(newProject(input));
  if (name == u"open_project") co_return textResult(openProject(input));
  if (name == u"save_project") co_return textResult(saveProject(input));
  if (name == u"list_takes") co_return textResult(QJsonObject{{"takes", takeList(takes)}});
  if (name == u"take_action") co_return textResult(takeAction(takes, input));
  if (name == u"run_qor_agent") {
    // Tasks are built before their awaits (g++ 12 and awaited temporaries).
    QCoro::Task<QJsonObject> running = runQorAgent(input, std::move(progress), std::move(cancel));
    QJsonObject reply = co_await std::move(running);
    co_return reply;
  }
  if (name == u"clone_voice_from_clip") {
    // An outside agent's clone is the owner's call every time, also with a
    // stored yes: the card names the clip. A clip that is not in the project
    // asks nothing; the tool answers that.
    if (const std::optional<QString> clip = cloneClipName(store, input)) {
      if (progress) progress(QStringLiteral("waiting for the owner to allow voice cloning in qor"));
      QCoro::Task<bool> asking = VoiceConsent::shared().request(90, *clip);
      const bool allowed = co_await std::move(asking);
      // No way for the calling agent to grant consent itself: only the owner.
      if (!allowed)
        co_return textResult(
            error(QStringLiteral("Voice cloning needs the owner's consent. qor asked in its chat "
                                 "and got no yes. The owner can grant it there the next time you "
                                 "try.")));
    }
  }
  QCoro::Task<QJsonObject> running =
      executeWithHeartbeat(name, input, std::move(progress), std::move(cancel));
  QJsonObject reply = co_await std::move(running);
  if (name == u"export_video" && exporter && exporter->lastError()) exporter->clearError();
  co_return reply;
}

QJsonObject MCPBridge::newProject(const QJsonObject& input) {
  if (!persistence || !store) return error(kNotReady);
  if (playback) playback->pause();
  const std::optional<QString> name = text(input, QStringLiteral("name"));
  // The open document is kept before it is replaced: its project file is
  // brought up to date, or unsaved work gets a dated copy in the projects
  // folder. When that fails nothing is replaced.
  const ProjectPersistence::KeptWork kept = persistence->keepCurrentWork();
  if (kept.failure)
    return error(QStringLiteral("Couldn't save the open project, so no new project was started: ") +
                 *kept.failure);
  persistence->newProject(name && !name->isEmpty() ? name : std::nullopt);
  QJsonObject out{{"ok", true}, {"project", store->state().name}};
  if (kept.datedCopy) out.insert(QStringLiteral("previousProjectSavedTo"), *kept.datedCopy);
  return out;
}

QJsonObject MCPBridge::openProject(const QJsonObject& input) {
  const std::optional<QString> path = text(input, QStringLiteral("path"));
  if (!path) return error(QStringLiteral("open_project needs a path"));
  if (!persistence || !store) return error(kNotReady);
  if (const std::optional<QString> refusal = projectPathRefusal(*path, false))
    return error(*refusal);
  const Result<void> opened = persistence->open(*path);
  if (!opened) return error(opened.error().errorDescription());
  const ProjectState& state = store->state();
  QJsonObject out{{"ok", true},
                  {"project", state.name},
                  {"clips", state.clips.size()},
                  {"audio", state.audio.size()},
                  {"motions", state.motions.size()}};
  // Opened, with media offline: the document did change.
  if (const std::optional<QString>& warning = persistence->lastError())
    out.insert(QStringLiteral("warning"), *warning);
  return out;
}

QJsonObject MCPBridge::saveProject(const QJsonObject& input) {
  if (!persistence) return error(kNotReady);
  if (const std::optional<QString> path = text(input, QStringLiteral("path"))) {
    if (const std::optional<QString> refusal = projectPathRefusal(*path, true))
      return error(*refusal);
    if (const Result<void> saved = persistence->trySaveTo(*path); !saved)
      return error(saved.error().errorDescription());
  } else {
    if (!persistence->currentURL())
      return error(QStringLiteral("No current file \u2014 pass a path"));
    if (const Result<void> saved = persistence->save(); !saved)
      return error(saved.error().errorDescription());
  }
  return QJsonObject{{"ok", true}, {"path", persistence->currentURL().value_or(QString())}};
}

QCoro::Task<QJsonObject> MCPBridge::runQorAgent(QJsonObject input, Progress progress,
                                                std::shared_ptr<CancelSignal> cancel) {
  const std::optional<QString> prompt = text(input, QStringLiteral("prompt"));
  if (!prompt || prompt->isEmpty())
    co_return textResult(error(QStringLiteral("run_qor_agent needs a prompt")));
  QPointer<AgentSession> agent = session;
  if (!agent) co_return textResult(error(kNotReady));
  if (agent->isRunning())
    co_return textResult(error(QStringLiteral("The qor agent is already mid-run")));
  if (cancel && cancel->isCancelled())
    co_return textResult(error(QStringLiteral("run_qor_agent was cancelled before it started")));

  const qsizetype before = agent->entries().size();
  auto last = std::make_shared<std::optional<QString>>();
  const QMetaObject::Connection watch =
      QObject::connect(agent, &AgentSession::currentActionChanged, agent, [agent, last, progress] {
        const std::optional<QString>& action = agent->currentAction();
        if (!action || *last == action) return;
        *last = action;
        if (progress) progress(*action);
      });
  // Cancelling the call stops this run (the one that started here: a second
  // brief is refused while one runs).
  QMetaObject::Connection stopping;
  if (cancel)
    stopping = QObject::connect(cancel.get(), &CancelSignal::cancelled, agent, [agent] {
      if (agent && agent->isRunning()) agent->stop();
    });
  QCoro::Task<> run = agent->send(*prompt, std::nullopt, std::nullopt);
  co_await std::move(run);
  QObject::disconnect(watch);
  QObject::disconnect(stopping);

  QStringList rendered;
  if (agent) {
    const QList<AgentChatEntry>& entries = agent->entries();
    // A transcript that shrank was cleared or switched during the run: none
    // of its entries belong to this brief.
    for (qsizetype i = before; i < entries.size(); ++i) {
      const AgentChatEntry& e = entries[i];
      QString line = (e.role == AgentChatEntry::Role::assistant ? QStringLiteral("qor")
                                                                : QStringLiteral("user")) +
                     QStringLiteral(": ") + e.text;
      if (!e.toolChips.isEmpty())
        line += QStringLiteral("\n  actions: ") + e.toolChips.join(QStringLiteral(" \u00b7 "));
      rendered << line;
    }
  }
  co_return QJsonObject{
      {"result",
       QJsonObject{{"content",
                    QJsonArray{QJsonObject{{"type", "text"}, {"text", rendered.join("\n---\n")}}}},
                   {"isError", false}}}};
}
