#pragma once
// Plain log lines that begin with the component name: "proxy: wrote …".
// Lines go to standard error, except the few that are part of the program's
// own output (outputLine), which go to standard output; tests may install a
// sink to read both.
// Thread-safe. Never pass secrets (tokens, keys) to these functions.

#include <functional>
#include <QString>

namespace Log {

// Writes "<component>: <message>" to standard error.
void line(const QString& component, const QString& message);

// Writes "<component>: <message>" to standard error the first time `key`
// (within the component) is given in this process, and nothing after: for a
// missing file or model that every frame would otherwise report again.
void lineOnce(const QString& component, const QString& key, const QString& message);

// Writes "<component>: <message>" to standard output.
void outputLine(const QString& component, const QString& message);

// Replaces where lines of both kinds go (nullptr restores the standard
// streams). The sink is called with the whole line, under the logger's lock,
// from any thread.
void setSink(std::function<void(const QString&)> sink);

}  // namespace Log
