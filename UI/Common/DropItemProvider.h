#pragma once
// One dropped item as the drop resolver sees it: a file-URL item it can load,
// and media representations by type, each handed over as a file that exists
// only while the handler runs.
//
// Thread contract: the resolver calls every member from pool threads, at
// most one call at a time per provider; implementations must not touch
// widgets or the drag's QMimeData (which is gone once the drop returns), so
// everything an item needs is copied out of the drop before it returns.
// Loads may block.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QMimeData;

class DropItemProvider {
 public:
  // What loading the file-URL item gave: a URL, the bytes of a URL's text,
  // a text, or something of another kind.
  struct Other {};
  using FileURLItem = std::variant<QUrl, QByteArray, QString, Other>;

  virtual ~DropItemProvider() = default;

  // The item can be loaded as a file URL.
  virtual bool hasFileURLItem() const = 0;
  // Loads that item; nothing when the load fails or returns no item.
  virtual std::optional<FileURLItem> loadFileURLItem() = 0;
  // MIME type names of the item's representations, in the item's own order.
  virtual QStringList registeredTypes() const = 0;
  // Calls `handler` once with the path of a file holding the representation
  // of `type` (nothing when there is none); the file may vanish once
  // `handler` returns.
  virtual void loadFileRepresentation(
      const QString& type, const std::function<void(std::optional<QString>)>& handler) = 0;
};

using DropItemProviders = QList<std::shared_ptr<DropItemProvider>>;

// The providers of a drop from the desktop's file manager or a browser, in
// drop order: one per URL of "text/uri-list" that names a local file; then,
// when the drop also carries picture, movie or sound data or web links, one
// provider for that data (its types are the drop's media formats; a web link
// alone gives it no representation). Copies what it needs out of `mime`.
DropItemProviders dropItemProviders(const QMimeData& mime);
