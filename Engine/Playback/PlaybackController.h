#pragma once
// The application's player of the open project. This build has no
// composition or player yet: the controller exists so that the agent session
// and its tool executor can be handed the one instance the application owns;
// it plays nothing. Main thread only.

#include <QObject>

class ProjectStore;

class PlaybackController : public QObject {
  Q_OBJECT

 public:
  explicit PlaybackController(QObject* parent = nullptr);

  // Follows the document of `store` (not owned; must outlive the controller).
  void attach(ProjectStore& store);
  ProjectStore* store() const { return store_; }

 private:
  ProjectStore* store_ = nullptr;
};
