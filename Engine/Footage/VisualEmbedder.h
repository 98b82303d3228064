#pragma once
// Frames and phrases into one space of unit vectors: loads the installed
// encoders and the tokenizer once per process and embeds batches of frames
// or one phrase. Callers score a frame against a phrase with a dot product.
//
// Thread contract: any thread. models() holds one lock for the whole of a
// load (seconds), so two callers at once load once; the loaded encoders and
// tokenizer are then shared by every caller without locking.

#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class GemmaTokenizer;
class VisualEncoder;

namespace VisualModels {

// The loaded image encoder, text encoder and tokenizer, kept for the life of
// the process once the first load succeeded.
struct Loaded {
  std::shared_ptr<VisualEncoder> image;
  std::shared_ptr<VisualEncoder> text;
  std::shared_ptr<const GemmaTokenizer> tokenizer;
};

// Gives the loaded models, loading them on first use: "ImageEncoder.pt",
// "TextEncoder.pt" and "tokenizer/tokenizer.json" of directory(), after
// passing visualThreads() to the runtime. Throws VisualSearchError
// notInstalled when isInstalled() is false, else the first load error
// unchanged; a failed load caches nothing, so the next call tries again.
// Blocks: never on the main thread.
Loaded models();

// Threads for inference: the setting "qor.visualThreads" when it is at least
// 1 (at most the cores), else half the cores, at most 4 and at least 1.
// Read at each load.
int visualThreads();

// Tests only: waits for a warm-up under way.
void waitForWarmUp();
// Tests only: forgets the loaded models and the warm-up, as a new process
// would start, once a warm-up under way ends. Never while a load runs.
void forgetForTesting();

}  // namespace VisualModels

namespace VisualEmbedder {

// Values in every embedding.
inline constexpr int kDimension = 768;
// Token ids in the text encoder's row.
inline constexpr int kTokens = 64;
// Frames in one forward of the image encoder.
inline constexpr int kBatch = 16;

// One unit vector for the phrase. Throws VisualSearchError ("no text
// embedding" when the encoder gives no 768 values).
std::vector<float> embedText(const QString& text);

// One unit vector per picture, in order; an empty list gives an empty list
// without loading anything. Each picture is stretched to the encoder's
// square input (no crop, no bars). One forward per batch of at most kBatch.
// Throws VisualSearchError ("image input missing", "no image embedding",
// "empty picture"); no partial result.
std::vector<std::vector<float>> embedImages(const QList<QImage>& images);

// `values` scaled to unit length; a vector of length <= 1e-6 unchanged.
std::vector<float> normalized(std::vector<float> values);

}  // namespace VisualEmbedder
