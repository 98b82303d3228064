#pragma once
// What the composer sends with a prompt: the description of the editor's
// selection (shown as the composer's chip, told to the model), the note for
// the model built from it and a dropped file, and the prompt text with an
// attached link. Pure functions over values; main thread by use.

#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class EditorUIState;
struct ProjectState;

namespace PromptContext {

struct Selection {
  QString label;   // chip text: a clip name, "name › element" or "N items"
  QString icon;    // symbol name shown on the chip
  QString detail;  // names the selected items with ids and tracks, for the model
  bool operator==(const Selection&) const = default;
};

struct Message {
  std::optional<QString> text;   // the note for the model; none without selection or file
  std::optional<QString> label;  // stored with the user's chat entry
  bool operator==(const Message&) const = default;
};

// The selection of `ui` over the document `state`; none when nothing is
// selected or the primary id matches no item. Ids are upper-case with
// hyphens, tracks 1-based (V1, A1).
std::optional<Selection> selection(const ProjectState& state, const EditorUIState& ui);

// The note for the model: the selection line, then the paragraph about the
// attached file when there is one, joined by one line feed.
Message message(const std::optional<Selection>& selection, const std::optional<QUrl>& reference);

// The prompt: the draft as typed, or with a link the trimmed draft, a line
// feed and the link (the link alone when the draft is blank).
QString promptText(const QString& draft, const std::optional<QUrl>& link);

// Whether a prompt text is worth sending: something left after trimming
// spaces and tabs (line breaks count as content).
bool isSendable(const QString& text);

// The send button's rule: a link, or a draft with a non-white character.
bool draftHasContent(const QString& draft, const std::optional<QUrl>& link);

// Whether a dropped file may be attached as a reference (media or picture).
bool isAttachable(const QUrl& url);

}  // namespace PromptContext
