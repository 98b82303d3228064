#pragma once
// The chat transcript's values: one bubble or notice line, and a prompt that
// waits for the running turn.

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct AgentChatEntry {
  enum class Role { user, assistant };

  QUuid id = QUuid::createUuid();  // fixed at creation; a restored transcript gets fresh ids
  Role role = Role::assistant;
  QString text;  // streamed into for assistant replies
  QStringList toolChips;
  // Beside toolChips, by position: empty for a step that did its work, else
  // what became of it ("failed", "refused", "not run"). Shorter than
  // toolChips when the last steps all did their work (an older transcript
  // has none).
  QStringList chipFailures;
  std::optional<QString> contextLabel;  // label of the selection sent with a user prompt
  bool isError = false;                 // reports a failed run
  bool isNotice = false;                // a short system notice rather than a reply
  std::optional<double> workedSeconds;  // how long the run worked
  // Audition and reference-search groups shown as cards under the entry.
  std::optional<QString> takeGroupID;
  // Every voice take group of the reply, in the order they were opened: a
  // run may speak more than one line, each with its own card.
  QStringList voiceGroupIDs;
  std::optional<QString> videoGroupID;
  std::optional<QString> captionGroupID;
  std::optional<QString> enhanceGroupID;
  std::optional<QString> referenceSearchID;

  bool operator==(const AgentChatEntry&) const = default;

  // A plain assistant reply (or notice) with fresh id.
  static AgentChatEntry assistant(const QString& text, bool isNotice = false) {
    AgentChatEntry e;
    e.text = text;
    e.isNotice = isNotice;
    return e;
  }
  static AgentChatEntry user(const QString& text,
                             const std::optional<QString>& contextLabel = std::nullopt) {
    AgentChatEntry e;
    e.role = Role::user;
    e.text = text;
    e.contextLabel = contextLabel;
    return e;
  }
};

// A prompt typed while a run is busy; carries exactly what the run will get.
struct QueuedPrompt {
  QUuid id = QUuid::createUuid();
  QString prompt;
  std::optional<QString> context;
  std::optional<QString> contextLabel;

  bool operator==(const QueuedPrompt&) const = default;
};
