#include "Engine/Export/Exporter.h"

Exporter::Exporter(QObject* parent) : QObject(parent) {}
