#include "Engine/Subject/MatteSegmenter.h"

#include <mutex>

namespace MatteSegmenter {

namespace {

std::mutex modelMutex;
std::optional<SubjectSegmenter::LearnedModel>& installed() {
  static auto* model = new std::optional<SubjectSegmenter::LearnedModel>();
  return *model;
}

}  // namespace

void useLearnedModel(std::optional<SubjectSegmenter::LearnedModel> model) {
  std::lock_guard lock(modelMutex);
  installed() = std::move(model);
}

std::optional<SubjectSegmenter::LearnedModel> learnedModel() {
  std::lock_guard lock(modelMutex);
  return installed();
}

Segment standard() {
  return [](const QImage& upright, const SubjectMaskMode& mode, std::optional<int> subjectIndex) {
    switch (mode.kind) {
      case SubjectMaskMode::Kind::person:
        return SubjectSegmenter::segment(upright, SubjectSegmenter::Mode::person, subjectIndex,
                                         learnedModel());
      case SubjectMaskMode::Kind::foreground:
        return SubjectSegmenter::segment(upright, SubjectSegmenter::Mode::foreground, subjectIndex);
      case SubjectMaskMode::Kind::tracked:
        break;
    }
    return QImage();
  };
}

}  // namespace MatteSegmenter
