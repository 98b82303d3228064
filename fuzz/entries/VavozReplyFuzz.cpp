// Vavoz replies: the same bytes read as a workspace listing and as a search
// reply. What reads depends only on the JSON values, not on how the reply
// was written; remembered drives read back equal; a search keeps only video
// assets with sizes in range; and a drive's mount point, when one is found,
// is a single folder right under a volume root.

#include "Engine/Sources/Vavoz.h"
#include "fuzz/FuzzTargets.h"
#include "Platform/Keychain/SecretStore.h"
#include "Platform/Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

using QorFuzz::check;

const QString kRoot = QStringLiteral("/media/fuzz");

// Every folder counts as a mount point, so only the name rules decide.
Vavoz& client() {
  static SecretStore secrets(SecretStore::Backend::File, QStringLiteral("/nonexistent/secrets"));
  static Vavoz vavoz([] {
    Vavoz::Options o;
    o.secrets = &secrets;
    o.isMountPoint = [](const QString&) { return true; };
    return o;
  }());
  return vavoz;
}

void checkMountPoint(const Vavoz::Drive& drive) {
  const std::optional<QString> mount = client().mountPoint(drive);
  if (!mount) return;
  check(QDir::cleanPath(*mount) == *mount, "a mount point is a clean path");
  check(QFileInfo(*mount).path() == kRoot, "a mount point lies right under a volume root");
  const QString name = QFileInfo(*mount).fileName();
  check(!name.isEmpty() && name != u"." && name != u"..", "a mount point names a folder");
}

void checkDrives(const QList<Vavoz::Drive>& drives) {
  QJsonArray remembered;
  for (const Vavoz::Drive& d : drives) {
    check(Vavoz::Drive::fromJson(d.toJson()) == d, "a drive reads back equal from its JSON");
    remembered.append(d.toJson());
    checkMountPoint(d);
  }
  const QJsonDocument stored = QJsonDocument::fromJson(QJsonDocument(remembered).toJson());
  check(Vavoz::readDrives(stored.array()) == drives, "remembered drives read back equal");
}

}  // namespace

int QorFuzz::vavozReply(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  static const Volumes::ScopedLayout layout(Volumes::Layout{{kRoot}, QString()});

  const std::optional<QList<Vavoz::Workspace>> workspaces = Vavoz::readWorkspaces(bytes);
  if (workspaces) {
    for (const Vavoz::Workspace& w : *workspaces) checkDrives(w.drives);
  }
  const QList<Vavoz::Asset> assets = Vavoz::readSearchReply(bytes);
  for (const Vavoz::Asset& a : assets) {
    check(a.looksLikeVideo(), "a search keeps only video assets");
    if (a.sizeBytes)
      check(std::abs(double(*a.sizeBytes)) <= 9.007199254740992e15, "a size is an exact integer");
    if (a.score) check(std::isfinite(*a.score), "a score is a finite number");
    checkMountPoint(Vavoz::Drive{a.driveID, a.driveID});
  }

  // The same values written again read the same.
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) return 0;
  const QByteArray rewritten = doc.toJson(QJsonDocument::Compact);
  check(Vavoz::readWorkspaces(rewritten) == workspaces,
        "a listing reads the same however it was written");
  check(Vavoz::readSearchReply(rewritten) == assets,
        "a search reply reads the same however it was written");
  return 0;
}
