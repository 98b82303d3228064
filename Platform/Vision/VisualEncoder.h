#pragma once
// The seam between search by picture and the inference runtime: an encoder
// model file loaded into memory, run a batch at a time. The program installs
// the real loader at start (App, from the inference library); tests install
// the real one or a fake. With none installed, loading fails.
//
// Thread contract: install() before use, from the main thread; load() on any
// thread; one VisualEncoder may be run from several threads (the runtime
// serialises what it must).

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What a model file says of itself (its "qor-visual.json").
struct VisualEncoderInfo {
  QString input;  // "image" or "tokens"
  int size = 0;   // pixels of the square input image; tokens in a row
  int dimension = 0;
  // Written out: the inference runtime includes this header as C++17.
  bool operator==(const VisualEncoderInfo& o) const {
    return input == o.input && size == o.size && dimension == o.dimension;
  }
};

class VisualEncoder {
 public:
  virtual ~VisualEncoder() = default;
  virtual const VisualEncoderInfo& info() const = 0;
  // `count` images, planar RGB floats 0…1, count×3×size×size; gives
  // count×dimension floats. Throws VisualSearchError.
  virtual std::vector<float> encodeImages(const std::vector<float>& pixels, int count) = 0;
  // `count` rows of `info().size` ids; gives count×dimension floats. Throws
  // VisualSearchError.
  virtual std::vector<float> encodeTokens(const std::vector<int32_t>& tokens, int count) = 0;
};

namespace VisualEncoders {

// Loads a model file and validates it; throws VisualSearchError.
using Loader = std::function<std::unique_ptr<VisualEncoder>(const QString& path)>;

// The runtime's loader and its thread setting (threads for inference).
void install(Loader loader, std::function<void(int threads)> setThreads = {});

// Through the installed loader; throws VisualSearchError::model when none is
// installed.
std::unique_ptr<VisualEncoder> load(const QString& path);

// Passes a thread count to the runtime; nothing when none is installed.
void setThreads(int threads);

}  // namespace VisualEncoders
