#include "Agent/Executor/Tools/StudyTools.h"

#include <QUuid>

namespace StudyTools {

namespace {

IdSource& testIdSource() {
  static IdSource source;
  return source;
}

Readers& testReaders() {
  static Readers readers;
  return readers;
}

QString drawnId() {
  if (const IdSource& fake = testIdSource()) return fake();
  return QStringLiteral("study-") +
         QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toLower();
}

}  // namespace

std::optional<StoredStudy> StudyStore::find(const QString& id) const {
  for (const StoredStudy& s : studies_)
    if (s.id == id) return s;
  return std::nullopt;
}

std::optional<StoredStudy> StudyStore::latest() const {
  if (studies_.isEmpty()) return std::nullopt;
  return studies_.last();
}

QString StudyStore::add(StoredStudy study) {
  QString id = drawnId();
  while (find(id)) id = drawnId();
  study.id = id;
  studies_.append(std::move(study));
  while (studies_.size() > kCapacity) studies_.removeFirst();
  return id;
}

qsizetype StudyStore::size() const { return studies_.size(); }

void StudyStore::clear() { studies_.clear(); }

StudyStore& studies() {
  static StudyStore store;
  return store;
}

void setIdSource(IdSource source) { testIdSource() = std::move(source); }

void setReaders(Readers readers) { testReaders() = std::move(readers); }

QStringList visionSummary(const std::optional<ReferenceVision::Reading>&) { return {}; }

QJsonObject grammars(const StoredStudy&) { return {}; }

void registerBodies(ToolBodies::Table&) {
  // "scaffold_from_study" registers in ScaffoldTool (its own family).
}

}  // namespace StudyTools
