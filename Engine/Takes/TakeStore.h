#pragma once
// What every take store shares: the weak reference to the project store
// that start-up sets, following that store's document loads (a load drops
// every group), and the announcements of its groups' changes. The stores
// of generated takes (music, voice, video) run on the audition-group engine
// (AuditionGroups.h); the caption and enhancement stores keep their own.
// Main thread only.

#include "Engine/Project/ProjectStore.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class TakeStore : public QObject {
  Q_OBJECT

 public:
  TakeStore();
  // Set at start-up; not owned. Assigning it follows that store's document
  // loads (see setStore).
  QPointer<ProjectStore> store;
  // Attaches `projectStore` (none: detaches) and follows its loads: each
  // new loadCount drops every group (dropGroups), and each new revision
  // calls followRevision(). Start-up calls it for all five stores;
  // assigning `store` directly attaches without following.
  void setStore(ProjectStore* projectStore);

  // Announce one group's change: groupChanged(id), then groupsChanged().
  void announceChanged(const QString& id);
  // Announce one group's removal: groupRemoved(id), then groupsChanged().
  void announceRemoved(const QString& id);

 signals:
  // Any change of the groups; also sent after every groupChanged and
  // groupRemoved.
  void groupsChanged();
  // One group was opened or changed (sent before groupsChanged).
  void groupChanged(const QString& id);
  // One group was removed (sent before groupsChanged); not sent for the
  // groups a document load drops.
  void groupRemoved(const QString& id);

 protected:
  // Forgets every group without a signal; true when there was one.
  virtual bool clearGroups() { return false; }
  // The document changed (an edit, an undo, a redo); groups that mirror it
  // catch up here. Called before the revision's other receivers that
  // connected after setStore.
  virtual void followRevision() {}

 private:
  // Drops every group; groupsChanged() once when there was one.
  void dropGroups();
  QMetaObject::Connection loads_;
  QMetaObject::Connection revisions_;
};

// What every audition group shares: its id, how many takes it holds, the
// current one (from 0) and its state.
struct TakeGroupState {
  QString id;
  int takes = 0;
  int index = 0;
  bool isGenerating = false;
  bool isKept = false;
  std::optional<QString> error;
  bool operator==(const TakeGroupState&) const = default;
};
