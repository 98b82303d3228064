#include "Engine/Subject/MatteSegmenter.h"

#include "Engine/Footage/VisualModels.h"
#include "Platform/Vision/SubjectSegmenter.h"

namespace MatteSegmenter {

Segment standard() {
  return [](const QImage& upright, const SubjectMaskMode& mode, std::optional<int> subjectIndex) {
    switch (mode.kind) {
      case SubjectMaskMode::Kind::person:
        // The learned person matte where the picture-search install put one
        // (the segmenter checks its digest before loading it).
        return SubjectSegmenter::segment(upright, SubjectSegmenter::Mode::person, subjectIndex,
                                         VisualModels::personModel());
      case SubjectMaskMode::Kind::foreground:
        return SubjectSegmenter::segment(upright, SubjectSegmenter::Mode::foreground, subjectIndex);
      case SubjectMaskMode::Kind::tracked:
        break;
    }
    return QImage();
  };
}

}  // namespace MatteSegmenter
