#pragma once
// The frames of one video file of an attached source, sampled and embedded
// for the source's frame store.
//
// Sample times are spread evenly over the file: the interval is the larger
// of duration / frames and the least spacing (1 s for the coarse count of
// 8, 2 s for any other count), the first time the smaller of 0.5 s and half
// the duration, and times follow while they stay below the duration. So a
// clip long enough gives exactly `frames` samples and a shorter one one per
// least spacing: 5 s gives 0.5 … 4.5 s at 1 s coarsely and 0.5, 2.5, 4.5 s
// densely; 240 s gives 8 samples 30 s apart, or 48 samples 5 s apart.
//
// One picture is decoded at each time from one reader of the file (fitted
// in 256 × 256, from anywhere within half an interval of the time; the
// grid time stands for it), and the pictures are embedded 16 at a time. A
// picture that does not decode only thins the result. A file the project's
// picture index already holds is not decoded at all: every step-th of its
// stored frames is taken, step = stored / frames (at least 1), so 100
// stored frames give 9 at the coarse count.
//
// Failures: a file whose duration can't be read or is 0.05 s or less, one
// without a picture stream and one of which no picture decodes throw
// VisualSearchError::noPicture (the caller records it as done and empty);
// the embedder's errors pass through unchanged (the file is tried again
// later); a raised stop flag throws CancelledError.
//
// Thread contract: look() is blocking, on any thread, several at once; it
// touches no shared state but what its services do.

#include "Engine/Footage/VisualIndex.h"
#include "Platform/Cancel.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace SourceLook {

inline constexpr int kCoarse = 8;
inline constexpr int kDense = 48;
inline constexpr int kBox = 256;
inline constexpr double kShortest = 0.05;

struct Looked {
  std::vector<float> times;    // seconds, ascending, one per frame
  std::vector<float> vectors;  // 768 values a frame, in the order of times
  double duration = 0;
  double interval = 0;  // the grid's spacing
};

struct Grid {
  QList<double> times;
  double interval = 0;
};
// The sample times of a file of `duration` seconds at `frames`.
Grid grid(double duration, int frames);

// The neighbours look() calls; tests replace them.
struct Services {
  // The project's picture index of a file; null when it has none.
  std::function<std::shared_ptr<const VisualFileIndex>(const QUrl&)> index;
  std::function<VisualIndex::Probe(const QString& path)> probe;
  // One reader of the file's pictures; null when none decodes.
  std::function<std::unique_ptr<VisualIndex::Frames>(const QString& path, CancelFlag stop)> open;
  // One unit vector of 768 values per image; throws VisualSearchError.
  std::function<std::vector<std::vector<float>>(const QList<QImage>&)> embed;
};
// The shared picture index, the asset cache's probe, a ThumbnailReader
// per file and the image encoder.
Services defaultServices();

Looked look(const QString& path, int frames, const Services& services, const CancelFlag& stop);

}  // namespace SourceLook
