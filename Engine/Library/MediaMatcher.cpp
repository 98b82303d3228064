#include "Engine/Library/MediaMatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace MissingMediaMatcher {

namespace {

// What has been found for one lower-cased name: the first file of the name,
// and the first of each size asked for.
struct Found {
  std::optional<QUrl> first;
  QHash<qint64, QUrl> bySize;
};

class Search {
 public:
  explicit Search(const QList<Missing>& missing) : missing_(missing) {
    for (const Missing& m : missing_) {
      const QString name = m.url.fileName().toLower();
      wanted_.insert(name);
      if (m.size) sizes_[name].insert(*m.size);
    }
  }

  bool wants(const QString& name) const { return wanted_.contains(name); }

  // Whether a file of `name` and `size` would settle anything not settled yet.
  bool useful(const QString& name, qint64 size) const {
    const Found& f = found_.value(name);
    if (!f.first) return true;
    return sizes_.value(name).contains(size) && !f.bySize.contains(size);
  }

  void enter(const QString& name, const QUrl& url, std::optional<qint64> size) {
    Found& f = found_[name];
    if (!f.first) f.first = url;
    if (size && sizes_.value(name).contains(*size) && !f.bySize.contains(*size))
      f.bySize.insert(*size, url);
  }

  // The user's own pick answers its name for every size.
  void enterChosen(const QString& name, const QUrl& url) {
    Found& f = found_[name];
    f.first = url;
    for (qint64 size : sizes_.value(name)) f.bySize.insert(size, url);
  }

  bool settled() const {
    for (const Missing& m : missing_) {
      const QString name = m.url.fileName().toLower();
      const auto it = found_.constFind(name);
      if (it == found_.cend() || !it->first) return false;
      if (m.size && !it->bySize.contains(*m.size)) return false;
    }
    return true;
  }

  QHash<QUrl, QUrl> relinks() const {
    QHash<QUrl, QUrl> out;
    for (const Missing& m : missing_) {
      const Found f = found_.value(m.url.fileName().toLower());
      if (!f.first) continue;
      const QUrl to = m.size ? f.bySize.value(*m.size, *f.first) : *f.first;
      if (QDir::cleanPath(to.toLocalFile()) != QDir::cleanPath(m.url.toLocalFile()))
        out.insert(m.url, to);
    }
    return out;
  }

 private:
  const QList<Missing>& missing_;
  QSet<QString> wanted_;
  QHash<QString, QSet<qint64>> sizes_;
  QHash<QString, Found> found_;
};

QFileInfoList children(const QString& folder) {
  // Hidden entries are left out (no QDir::Hidden); name order keeps walks
  // of the same folder alike.
  return QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                    QDir::Name);
}

}  // namespace

Match match(const QList<Missing>& missing, const QUrl& chosen, CancelFlag cancel) {
  Match result;
  if (missing.isEmpty() || !chosen.isLocalFile()) return result;
  const QFileInfo picked(chosen.toLocalFile());
  if (!picked.exists()) return result;
  const QString root = picked.isDir() ? picked.absoluteFilePath() : picked.absolutePath();

  Search search(missing);
  if (!picked.isDir() && search.wants(picked.fileName().toLower()))
    search.enterChosen(picked.fileName().toLower(), QUrl::fromLocalFile(picked.absoluteFilePath()));

  struct Frame {
    QFileInfoList entries;
    qsizetype next = 0;
    int depth = 1;  // of the entries
  };
  QList<Frame> stack;
  if (!search.settled()) stack.append({children(root), 0, 1});
  while (!stack.isEmpty()) {
    Frame& frame = stack.last();
    if (frame.next >= frame.entries.size()) {
      stack.removeLast();
      continue;
    }
    if (result.examined >= kMaxEntries || cancel.isCancelled()) break;
    const QFileInfo entry = frame.entries.at(frame.next++);
    const int depth = frame.depth;
    ++result.examined;
    if (entry.isDir()) {
      // Entries deeper than kMaxDepth are never matched, so the walk does
      // not go below that level; links to folders are not followed.
      if (depth < kMaxDepth && !entry.isSymLink())
        stack.append({children(entry.absoluteFilePath()), 0, depth + 1});
      continue;
    }
    const QString name = entry.fileName().toLower();
    if (!search.wants(name) || !entry.isFile()) continue;
    const qint64 size = entry.size();
    if (!search.useful(name, size)) continue;
    search.enter(name, QUrl::fromLocalFile(entry.absoluteFilePath()), size);
    if (search.settled()) break;
  }
  result.relinks = search.relinks();
  return result;
}

}  // namespace MissingMediaMatcher
