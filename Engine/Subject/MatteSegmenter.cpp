#include "Engine/Subject/MatteSegmenter.h"

#include "Engine/Footage/VisualModels.h"
#include "Platform/Vision/SubjectSegmenter.h"

#include <memory>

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

Sequence standardSequence() {
  return [](const SubjectMaskMode& mode, std::optional<int> subjectIndex) -> Prepare {
    std::shared_ptr<SubjectSegmenter::Run> run;
    switch (mode.kind) {
      case SubjectMaskMode::Kind::person:
        run = std::make_shared<SubjectSegmenter::Run>(SubjectSegmenter::Mode::person, subjectIndex,
                                                      VisualModels::personModel());
        break;
      case SubjectMaskMode::Kind::foreground:
        run = std::make_shared<SubjectSegmenter::Run>(SubjectSegmenter::Mode::foreground,
                                                      subjectIndex);
        break;
      case SubjectMaskMode::Kind::tracked:
        return [](const QImage&) -> Finish { return [] { return QImage(); }; };
    }
    return [run](const QImage& upright) { return run->next(upright); };
  };
}

}  // namespace MatteSegmenter
