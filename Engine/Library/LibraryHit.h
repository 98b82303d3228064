#pragma once
// One library item as the library's views, search, drag and placement pass
// it around: a project file, a file of an attached source, a picture-search
// match (a stretch of a file) or a Vavoz search result.
//
// Identity: id() is "<key>|<start>", the key being the file's path, else the
// Vavoz asset's id, else empty, and the start the span's lower bound or -1.0
// without a span, in the shortest decimal that reads back to the same
// double with at least one digit after the point ("/a/b.mov|-1.0",
// "/a/b.mov|3.5"). Two matches of one file with different spans are two
// items; a whole file is one.

#include "Engine/Model/MediaAsset.h"
#include "Engine/Sources/Vavoz.h"

#include <QString>
#include <QUrl>

#include <optional>

struct LibraryHit {
  // A stretch of source seconds, lower <= upper, half open.
  struct Span {
    double lower = 0;
    double upper = 0;
    bool operator==(const Span&) const = default;
  };
  struct VavozPair {
    Vavoz::Drive drive;
    Vavoz::Asset asset;
    bool operator==(const VavozPair&) const = default;
  };

  std::optional<MediaAsset> asset;  // the project library's item, when it is one
  std::optional<QUrl> url;          // absent for a Vavoz asset with no reachable file
  std::optional<Span> span;         // absent for whole files
  double peak = 0;                  // source second of the thumbnail frame
  float score = 0;                  // 0 for items that are not search results
  std::optional<VavozPair> vavoz;
  bool placeholder = false;  // a cloud file not downloaded yet, or a Vavoz result without file

  bool operator==(const LibraryHit&) const = default;

  QString id() const;
  // The asset's name, else the Vavoz asset's, else the file name, else "".
  QString name() const;

  // The tile of a project library item.
  static LibraryHit projectTile(const MediaAsset& asset);
};

// The shortest decimal text of `value` that reads back to it, with at least
// one digit after the point ("3.5", "12.0", "-1.0").
QString shortestDecimal(double value);
