#pragma once
// The project file text of a document, written in one pass straight from
// the document's records into the text (no JSON tree of the whole
// document): each record of the long lists writes itself (its writeJson(),
// from the field table its reader and toJson() share), the small members
// go through toJsonExceptRecordLists(). The bytes are those of ProjectFile::encode(state.toJson()):
// the envelope {"state": <document>, "version": 1}, keys sorted, "/" as
// "\/", indented unless that form would exceed `prettyLimit` bytes.
// Callable from any thread.

#include "Engine/Model/ProjectState.h"

#include <QByteArray>

#include <optional>

namespace ProjectEncoder {

// nullopt when a number of the document is NaN or infinite (the caller
// finds and names it); no key path is built otherwise.
std::optional<QByteArray> encode(const ProjectState& state, qsizetype prettyLimit);

}  // namespace ProjectEncoder
