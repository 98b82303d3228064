// Project file reader: decode the envelope, read the document, then save,
// load back and save again through the same public functions a save and a
// load use.

#include "Engine/Model/ProjectState.h"
#include "Engine/Project/ProjectFile.h"
#include "fuzz/FuzzTargets.h"

#include <optional>

namespace {

std::optional<ProjectState> load(const QByteArray& bytes) {
  try {
    return ProjectState::decode(ProjectFile::decodeEnvelope(bytes));
  } catch (const ProjectFile::Error&) {
    return std::nullopt;
  }
}

std::optional<QByteArray> save(const ProjectState& state) {
  try {
    return ProjectFile::encode(state.toJson());
  } catch (const ProjectFile::Error&) {
    return std::nullopt;
  }
}

}  // namespace

int QorFuzz::projectReader(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<ProjectState> loaded = load(bytes);
  if (!loaded) return 0;

  const std::optional<QByteArray> saved = save(*loaded);
  check(saved.has_value(), "a document that loads saves");
  const std::optional<ProjectState> reloaded = load(*saved);
  check(reloaded.has_value(), "a saved document loads");
  check(*reloaded == *loaded, "a saved document loads back equal");
  check(save(*reloaded) == saved, "a reloaded document saves byte-identical");
  return 0;
}
