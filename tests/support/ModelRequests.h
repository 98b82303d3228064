#pragma once
// Reading what the agent sent to the (stand-in) model service: the bodies
// of its requests, as the tests that script a model's turns look at them.

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace ModelRequests {

// The tool results of the request's last message, by tool-use id (each
// result's text read as a JSON object).
QHash<QString, QJsonObject> lastToolResults(const QJsonObject& request);

}  // namespace ModelRequests
