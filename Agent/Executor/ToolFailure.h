#pragma once
// Turns an error thrown by a service a tool awaited into the result the model
// reads, and records it as the analytics event "<label>_failed" (silent while
// the user has opted out). Tools call it in their error paths; they never let
// an exception reach the executor.
//
// The error (a thrown one, or the QorError a client answered) is read
// through FailureText::read (its cause and sentence), so
// no tool names the Engine's exception types:
//   cause                    "cause"              "retryable"  further keys
//   diskFull                 "disk_full"          false        "freeBytes", "neededBytes"
//   diskNotWritable          "disk_not_writable"  false
//   generationFailed         "generation_failed"  true
//   generationNotConfigured  "not_configured"     false
//   other                    "unknown"            true
//
// "error" is the error's sentence for the user (FailureText's). A result
// that is not retryable also carries "note", which opens with "This will
// fail the same way again — do not retry it."
//
// Thread contract: main thread (the tool bodies' thread).

#include "Platform/QorError.h"

#include <QJsonObject>
#include <QString>

#include <exception>

namespace ToolFailure {

// `error` must hold an exception; `label` names the operation ("reframe_clip",
// "transcribe", ...).
QJsonObject result(const std::exception_ptr& error, const QString& label);
QJsonObject result(const QorError& error, const QString& label);

}  // namespace ToolFailure
