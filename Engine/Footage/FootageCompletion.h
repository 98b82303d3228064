#pragma once
// The one model request of footage indexing, as a port: Engine does not
// reach the model client, so the application installs an answerer at
// start-up (the agent's model client) and the indexer asks through it.
// Without one, every request fails with the sign-in text.
//
// Main thread: `install` before the first request; `ask` is called and
// resumes on the main thread.

#include <QCoroTask>
#include <QJsonArray>
#include <QString>

#include <functional>
#include <optional>

namespace FootageCompletion {

struct Request {
  QString system;      // the system text
  QJsonArray content;  // the one user message's content blocks
  QString model;       // model identifier
  QString effort;      // "low", ...
};

struct Reply {
  QJsonArray contentBlocks;      // the reply's content blocks in order
  std::optional<QString> error;  // the client's user-facing failure text
};

using Port = std::function<QCoro::Task<Reply>(Request)>;

// Replaces what an earlier call installed; an empty port uninstalls.
void install(Port port);
bool installed();

// "Sign in to use qor (Settings, account section)."
QString signInText();

// The installed port's reply, or the sign-in failure without one.
QCoro::Task<Reply> ask(Request request);

}  // namespace FootageCompletion
