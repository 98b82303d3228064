#pragma once
// The payload a library item carries while it is dragged: the file, and the
// stretch of it a search matched. It travels as compact JSON under one MIME
// type, and only between widgets of this process: beside it the drag
// carries this process's origin token (a random id made at start-up, under
// kOriginType), and a receiver takes the payload only from a drag that
// started here (QDropEvent::source() set) or that carries the token. Any
// other program's drag of the same type is an ordinary file drop.
//
//   {"path": "/m/a.mov", "start": 3.5, "end": 6}   start and end both or neither
//
// Reading: "path" is required (a string); "start" and "end" are numbers,
// null or missing counts as absent; other keys are ignored. Only both
// present, with start <= end, make a span; otherwise the whole file is meant.

#include "Engine/Library/LibraryHit.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <optional>

struct LibraryDragItem {
  static inline const QString kMimeType = QStringLiteral("application/x-qor-library-item");
  static inline const QString kOriginType = QStringLiteral("application/x-qor-library-item-origin");

  // This process's origin token.
  static QByteArray originToken();
  // Whether the drag data came from this process.
  static bool fromThisProcess(const QMimeData& data, const QObject* dragSource);

  QString path;
  std::optional<double> start;
  std::optional<double> end;

  bool operator==(const LibraryDragItem&) const = default;

  // The payload of a hit: its file and, with a span, its bounds.
  static LibraryDragItem of(const LibraryHit& hit);
  QByteArray encode() const;
  // The drag data: the payload and the origin token. The caller owns it.
  QMimeData* mimeData() const;
  static std::optional<LibraryDragItem> decode(const QByteArray& data);
  // The stretch meant: both bounds present and in order.
  std::optional<LibraryHit::Span> span() const;
};
