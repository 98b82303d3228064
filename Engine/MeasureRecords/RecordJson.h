#pragma once
// Writing the reference records as JSON text. JSON cannot carry NaN or an
// infinity, so a record holding one is not written at all: the write fails
// instead of putting null or 0 in its place.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace StyleReference {

// The object's text in `format`; nothing when a number in it is not finite.
std::optional<QByteArray> writeJson(const QJsonObject& object,
                                    QJsonDocument::JsonFormat format = QJsonDocument::Compact);

// The record's toJson() written as above.
template <class R>
std::optional<QByteArray> writeJson(const R& record,
                                    QJsonDocument::JsonFormat format = QJsonDocument::Compact) {
  return writeJson(record.toJson(), format);
}

}  // namespace StyleReference
