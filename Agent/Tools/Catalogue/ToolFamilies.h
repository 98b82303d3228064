#pragma once
// The client tools, one function per family. Each returns its family's
// definitions in catalogue order; `AgentTools::definitions` interleaves them
// into the fixed order of the whole list.

#include <QJsonObject>
#include <QList>

namespace ToolFamilies {

QList<QJsonObject> projectMediaTools();
QList<QJsonObject> timelineTools();
QList<QJsonObject> clipPropertyTools();
QList<QJsonObject> textTools();
QList<QJsonObject> motionTools();
QList<QJsonObject> referenceTools();
QList<QJsonObject> colourTools();
QList<QJsonObject> audioTools();
QList<QJsonObject> footageTools();
QList<QJsonObject> generationTools();
QList<QJsonObject> editorTools();

}  // namespace ToolFamilies
