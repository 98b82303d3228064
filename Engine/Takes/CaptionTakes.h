#pragma once
// The caption-look groups: the caption clips one caption run of the agent
// laid in a text style, restyled together from the chat card. Trying a look
// is an audition edit (ProjectStore::auditionUpdate: revision + 1, no undo
// step); keep and discard are one undo step each; reopen only clears the
// kept mark.
//
//   operation  document                                   undo step       event
//   adopt      joining batch restyled into the group look  none            -
//   select     every clip of the group restyled            none            caption_style_selected
//   keep       every clip of the group restyled            back to the     caption_style_kept
//                                                          look before
//                                                          the group
//   discard    the group's clips removed                   one             caption_takes_discarded
//   reopen     untouched                                   none            -
//
// Batches adopted less than 600 s apart on the same document join one group
// (the window slides with every batch); a kept or discarded group takes no
// more batches. Keep's undo step returns the captions to the look the
// caption tool gave them (their text, x and word times as they stand now),
// so an undo after keep undoes the audition as a whole and the next undo
// the edit before it. The group follows that undo: when the document's
// captions are back in the look as made, a kept group reads as open in
// that look again, and a redo of the keep marks it kept in the kept look
// (followRevision). Groups live in memory only and go with their document
// (TakeStore::setStore).
//
// Main thread only; no locks.

#include "Engine/Model/MotionLayer.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Takes/TakeStores.h"
#include "Engine/TextStyles/TextStyles.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class CaptionTakes : public TakeStore {
  Q_OBJECT

 public:
  static constexpr double kJoinSeconds = 600;  // batches closer than this share a group
  static inline const QString kRole = QStringLiteral("caption");

  struct Group {
    QString id;
    QList<QUuid> motionIDs;  // in order of adoption; duplicates kept
    QString styleID;         // the look applied, or last chosen
    bool isKept = false;
    bool operator==(const Group&) const = default;
  };
  // The group that took the latest batch, when, and on which document.
  struct Adoption {
    QString id;
    QDateTime at;
    QUuid documentID;
    bool operator==(const Adoption&) const = default;
  };

  CaptionTakes();

  // Every open or kept group by id. Only the verbs below change it.
  QMap<QString, Group> groups;
  std::optional<Adoption> lastAdopted;

  // The clock and the font loader behind adopt and select (tests give
  // their own; the loader defaults to TextStyles::ensureFonts).
  std::function<QDateTime()> now;
  std::function<void(const TextStyles::Style&)> loadFonts;

  // Records the caption clips `motionIDs` just made in the look `styleID`:
  // they join the recent group of this document when it is open and was fed
  // less than 600 s ago (restyled into its look when that differs), else
  // they open the group `groupID` (replacing one of that id) and the fonts
  // of every caption look are loaded. Returns the id of the group holding
  // them.
  QString adopt(const QString& groupID, const QList<QUuid>& motionIDs, const QString& styleID);
  // How many motion clips of `state` belong to the group; 0 for an unknown id.
  int liveCount(const QString& id, const ProjectState& state) const;
  // Auditions the look on every clip of the group. Ignored for an unknown
  // group, an unknown look or the group's own look.
  void select(const QString& id, const QString& styleID);
  // Settles the group's look in one undo step and marks the group kept.
  // Ignored for an unknown group, without a store, or when the group's look
  // is no longer in the catalogue.
  void keep(const QString& id);
  // Clears the kept mark; the document is not touched.
  void reopen(const QString& id);
  // Removes the group's clips in one undo step and forgets the group.
  // Ignored for an unknown group or without a store.
  void discard(const QString& id);

  // Rewrites every top-level text layer of the clips `ids` in `look`: a
  // fresh layer keeping the old text, x and word times, then the look
  // applied. Other layers, group children and the clips' other fields stay.
  static void restyle(ProjectState& state, const QSet<QUuid>& ids, const TextStyles::Style& look);

 protected:
  bool clearGroups() override;
  void followRevision() override;

 private:
  // The top-level layers of each clip as its caption run made them, for
  // keep's undo step; by group, then clip.
  void remember(const QString& groupID, const QList<QUuid>& motionIDs);
  ProjectState lookBefore(const QString& groupID, const ProjectState& state) const;
  QHash<QString, QHash<QUuid, QList<MotionLayer>>> madeLayers_;
  // The look each group was made in, and the kept look of a group whose
  // keep an undo took back (until the group's next verb).
  QHash<QString, QString> madeStyle_;
  QHash<QString, QString> undoneKeep_;
};
