#pragma once
// The saved looks: one JSON file per look in <data>/style-profiles, the
// list of every look read from that folder (newest first), lookup by id, a
// name maker that avoids names already taken, and saving. The folder is the
// record of truth; reload() rebuilds the list from it.
//
// A look's file is its id with everything but letters, numbers and "-"
// dropped, plus ".json"; an id left with nothing gets a name of its own
// made from a digest of the id, so two such looks never share a file.
// Saving goes through DiskGuard (256 KB) and an atomic write; a failed save
// writes no file and leaves the list as it was. The store words no failure:
// callers do.
//
// Thread contract: main thread (the agent's tool bodies); file work is
// synchronous on the calling thread.

#include "Engine/Project/DiskGuard.h"
#include "Engine/StyleProfile/StyleProfile.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class StyleProfileStore : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kSaveBytes = 262144;

  // The store of `folder`; reloads once. `probe` is DiskGuard's (tests
  // replace it).
  explicit StyleProfileStore(QString folder, DiskGuard::Probe probe = {},
                             QObject* parent = nullptr);

  // The process's store, on <data>/style-profiles; made on first use.
  static StyleProfileStore& shared();

  const QString& folder() const { return folder_; }
  const QList<StyleProfile>& profiles() const { return profiles_; }
  // The first loaded look whose id is exactly `id`; reads no file.
  std::optional<StyleProfile> profile(const QString& id) const;
  // A display name, from `base` without its extension, no saved look uses.
  QString uniqueName(const QString& base) const;
  // Writes the look's file and reloads; false on any failure.
  bool save(const StyleProfile& profile);
  void reload();

  // The file name a look of `id` is stored under.
  static QString fileName(const QString& id);

 signals:
  void profilesChanged();

 private:
  QString folder_;
  DiskGuard::Probe probe_;
  QList<StyleProfile> profiles_;
};
