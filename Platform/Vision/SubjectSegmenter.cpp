#include "Platform/Vision/SubjectSegmenter.h"

QImage SubjectSegmenter::downscaledCopy(const QImage&) { return {}; }

QImage SubjectSegmenter::segment(const QImage&, Mode, std::optional<int>,
                                 const std::optional<LearnedModel>&) {
  return {};
}

SubjectSegmenter::Detection SubjectSegmenter::detect(const QImage&) { return {}; }

std::optional<QRectF> SubjectSegmenter::bounds(const QImage&) { return std::nullopt; }
