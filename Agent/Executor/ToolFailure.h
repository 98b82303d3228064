#pragma once
// Turns an error thrown by a service a tool awaited into the result the model
// reads, and records it as the analytics event "<label>_failed" (silent while
// the user has opted out). Tools call it in their error paths; they never let
// an exception reach the executor.
//
//   error                          "cause"              "retryable"  further keys
//   DiskGuard::Failure outOfSpace  "disk_full"          false        "freeBytes", "neededBytes"
//   DiskGuard::Failure notWritable "disk_not_writable"  false
//   AudioGen::AudioError failed    "generation_failed"  true
//   AudioGen::AudioError notConfigured "not_configured" false
//   anything else                  "unknown"            true
//
// "error" is the error's sentence for the user (DiskGuard's message, else
// the exception's text). A result that is not retryable also carries "note",
// which opens with "This will fail the same way again — do not retry it."
//
// Thread contract: main thread (the tool bodies' thread).

#include <QJsonObject>
#include <QString>

#include <exception>

namespace ToolFailure {

// `error` must hold an exception; `label` names the operation ("reframe_clip",
// "transcribe", ...).
QJsonObject result(const std::exception_ptr& error, const QString& label);

}  // namespace ToolFailure
