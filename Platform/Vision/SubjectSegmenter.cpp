#include "Platform/Vision/SubjectSegmenter.h"

#include "Platform/Vision/VisionModule.h"

// Every function but bounds() is the vision module's (Platform/Vision/
// OpenCv); where the module did not open there is no matte, no copy and no
// subject, as for a failure inside OpenCV.

QImage SubjectSegmenter::downscaledCopy(const QImage& image) {
  const VisionModule::Runtime* r = VisionModule::runtime();
  return r ? r->downscaledCopy(image) : QImage();
}

QImage SubjectSegmenter::segment(const QImage& image, Mode mode, std::optional<int> subjectIndex,
                                 const std::optional<LearnedModel>& model) {
  if (mode == Mode::prompt) return {};
  const VisionModule::Runtime* r = VisionModule::runtime();
  return r ? r->segment(image, mode, subjectIndex, model) : QImage();
}

SubjectSegmenter::Detection SubjectSegmenter::detect(const QImage& image) {
  const VisionModule::Runtime* r = VisionModule::runtime();
  return r ? r->detect(image) : Detection();
}

QList<QRectF> SubjectSegmenter::upperBodyBoxes(const QImage& image) {
  const VisionModule::Runtime* r = VisionModule::runtime();
  return r ? r->upperBodyBoxes(image) : QList<QRectF>();
}

QList<SubjectSegmenter::Salient> SubjectSegmenter::salientBoxes(const QImage& image) {
  const VisionModule::Runtime* r = VisionModule::runtime();
  return r ? r->salientBoxes(image) : QList<Salient>();
}

struct SubjectSegmenter::Run::State {
  const VisionModule::Runtime* runtime = VisionModule::runtime();
  VisionModule::Run* run = nullptr;  // none: the module did not open
  ~State() {
    if (run) runtime->endRun(run);
  }
};

SubjectSegmenter::Run::Run(Mode mode, std::optional<int> subjectIndex,
                           std::optional<LearnedModel> model)
    : state_(std::make_unique<State>()) {
  if (state_->runtime)
    state_->run = state_->runtime->startRun(mode, subjectIndex, std::move(model));
}

SubjectSegmenter::Run::~Run() = default;

int SubjectSegmenter::Run::looks() const {
  return state_->run ? state_->runtime->looks(state_->run) : 0;
}

std::function<QImage()> SubjectSegmenter::Run::next(const QImage& image) {
  if (!state_->run) return [] { return QImage(); };
  return state_->runtime->nextInRun(state_->run, image);
}
