#include "Engine/Subject/MatteSegmenter.h"

#include "Platform/Vision/SubjectSegmenter.h"

namespace MatteSegmenter {

Segment standard() {
  return [](const QImage& upright, const SubjectMaskMode& mode, std::optional<int> subjectIndex) {
    switch (mode.kind) {
      case SubjectMaskMode::Kind::person:
        return SubjectSegmenter::segment(upright, SubjectSegmenter::Mode::person, subjectIndex);
      case SubjectMaskMode::Kind::foreground:
        return SubjectSegmenter::segment(upright, SubjectSegmenter::Mode::foreground,
                                         subjectIndex);
      case SubjectMaskMode::Kind::tracked:
        break;
    }
    return QImage();
  };
}

}  // namespace MatteSegmenter
