#pragma once
// The segmenter the matte cache draws its mattes with: one upright frame in,
// the grey matte of the requested subject out. A port, so the cache can be
// driven by a stand-in; the real one is installed by default.
//
// A matte is Format_Grayscale8 of exactly the frame's size, 255 where the
// subject is, 0 elsewhere, soft in between. A null image means no matte
// (no subject at that index, nothing found, a tracked mode).
//
// Thread contract: the function is called from several threads at once
// (the cache bounds how many) and must be safe for that.

#include "Engine/Model/SubjectMaskMode.h"

#include <QImage>
#include <QList>

#include <functional>
#include <optional>

namespace SubjectSegmenter {

using Segment = std::function<QImage(const QImage& upright, const SubjectMaskMode& mode,
                                     std::optional<int> subjectIndex)>;

// One detected subject: the box's centre and size as fractions of the
// picture (origin top-left, y down), its kind ("person", "face" or
// "object") and its place in its list.
struct Subject {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  QString kind;
  std::optional<int> index;
  double area = 0;
  bool operator==(const Subject&) const = default;
};

struct Detection {
  QList<Subject> people;
  QList<Subject> faces;
  QList<Subject> objects;
};

using Detect = std::function<Detection(const QImage& upright)>;

// The segmenter of this build.
Segment standard();
Detect standardDetect();

}  // namespace SubjectSegmenter
