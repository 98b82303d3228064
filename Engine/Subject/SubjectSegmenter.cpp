#include "Engine/Subject/SubjectSegmenter.h"

namespace SubjectSegmenter {

// Until the on-device segmenter is linked in, frames give no matte and
// pictures no subjects; the cache then serves what the store holds.
Segment standard() {
  return [](const QImage&, const SubjectMaskMode&, std::optional<int>) { return QImage(); };
}

Detect standardDetect() {
  return [](const QImage&) { return Detection{}; };
}

}  // namespace SubjectSegmenter
