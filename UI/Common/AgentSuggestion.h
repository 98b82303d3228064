#pragma once
// One one-tap pill of the chat: a ready request for the agent, or an action
// run instead of sending. Equality leaves the action out.

#include <QString>

#include <functional>

struct AgentSuggestion {
  QString id;      // identity; the key of the engine's used set
  QString label;   // shown
  QString icon;    // symbol name; may be empty
  QString prompt;  // sent when tapped (also the tooltip); empty for action pills
  std::function<void()> action = nullptr;  // main thread; run instead of sending

  bool operator==(const AgentSuggestion& o) const {
    return id == o.id && label == o.label && icon == o.icon && prompt == o.prompt;
  }
};
