#pragma once
// Turns the items of a drop into local files the media importer can read.
//
// A file item is used where it lies, without copying. An item that exists
// only as data (a picture dragged out of a browser) is copied into the
// private drop folder (dropFolder(): "drops" in the data folder, mode 0700,
// so other users can't read or swap what was dropped) as "qor-drop-" + a new
// upper-case UUID + the handed-over file's extension. The copies are never
// removed here: the library refers to them.
//
// Thread contract: urls() may be awaited from any thread; it resolves on a
// pool of its own ("qor.drops"), and its loads run on a
// private pool of at most kMaxInFlight threads, so at most that many
// providers load at once, each exactly once. Results are written into one
// slot per provider and read only after every load ended. Nothing is
// thrown, logged or shown.

#include "UI/Common/DropItemProvider.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace DropResolve {

inline constexpr int kMaxInFlight = 8;

struct Outcome {
  QList<QUrl> urls;  // one per provider that resolved, in provider order
  int failed = 0;    // providers that resolved to nothing

  bool operator==(const Outcome&) const = default;
};

// The folder data-only items are copied into, made private when missing.
QString dropFolder();

QCoro::Task<Outcome> urls(DropItemProviders providers);

// The same, synchronously on the calling thread's pool (used by urls()).
Outcome resolve(const DropItemProviders& providers);

// One provider. With a file-URL item: a URL as it is; bytes or text parsed
// as a URL (nothing when they are not one, without trying anything else).
// An item of another kind, or a failed load, falls through to the media
// representations: the copy of the first picture, movie or sound type, in
// the provider's order, that can be copied. Blocks.
std::optional<QUrl> load(DropItemProvider& provider);

// A private copy of the provider's representation of `type`. Blocks.
std::optional<QUrl> copyRepresentation(DropItemProvider& provider, const QString& type);

}  // namespace DropResolve
