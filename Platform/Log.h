#pragma once
// Plain log lines that begin with the component name: "proxy: wrote …".
// Lines go to standard error; tests may install a sink to read them.
// Thread-safe. Never pass secrets (tokens, keys) to these functions.

#include <functional>
#include <QString>

namespace Log {

// Writes "<component>: <message>".
void line(const QString& component, const QString& message);

// Replaces where lines go (nullptr restores standard error). The sink is
// called with the whole line, under the logger's lock, from any thread.
void setSink(std::function<void(const QString&)> sink);

}  // namespace Log
