#pragma once
// JSON-patch operations over a motion document's JSON form: how the agent
// changes one part of a motion clip without rewriting the rest. Each
// operation is {"op": "add" | "replace" | "remove", "path": JSON pointer,
// "value": any JSON}; other keys are ignored.
//
// A patch is all or nothing: the first failing operation ends it, nothing is
// returned and the caller's tree is untouched (operations run on a copy).
// Failure texts are plain English for the model and name the operation's
// index and path. Pure functions, no state.

#include "Engine/Model/MotionSpec.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace MotionPatch {

struct Result {
  QJsonObject tree;  // the patched document when ok()
  QString error;     // the failure's sentence; empty when ok()
  bool ok() const { return error.isEmpty(); }
};

// The document in its JSON form: every non-optional field, optional ones
// only when set.
QJsonObject tree(const MotionSpec& spec);

// The reference tokens of a JSON pointer, "~1" read as "/" and then "~0" as
// "~". The empty path and "/" address the whole document (no tokens). A
// non-empty path that does not begin with "/" is no pointer: nullopt.
std::optional<QStringList> tokens(const QString& path);

// Applies the operations in order, each seeing the tree the earlier ones
// left. An empty patch returns `tree` unchanged. Fails when an operation is
// malformed, cannot be applied, or the result is no longer an object.
Result apply(const QJsonArray& patch, const QJsonObject& tree);

}  // namespace MotionPatch
