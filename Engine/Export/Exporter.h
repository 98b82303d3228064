#pragma once
// The application's exporter of the open project. This build has no export
// pipeline yet: the exporter exists so that the agent session and its tool
// executor can be handed the one instance the application owns; it writes
// nothing. Main thread only.

#include <QObject>

class Exporter : public QObject {
  Q_OBJECT

 public:
  explicit Exporter(QObject* parent = nullptr);
};
