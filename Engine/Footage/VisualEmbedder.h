#pragma once
// Frames and phrases into one space of unit vectors: loads the installed
// encoders and the tokenizer once per process and embeds batches of frames
// or one phrase. Callers score a frame against a phrase with a dot product.
//
// Thread contract: any thread; the first load is serialised.

#include <QImage>
#include <QList>
#include <QString>

#include <vector>

namespace VisualEmbedder {

// One unit vector for the phrase. Throws VisualSearchError.
std::vector<float> embedText(const QString& text);

// One unit vector per picture, in order; an empty list gives an empty list
// without loading anything. Throws VisualSearchError.
std::vector<std::vector<float>> embedImages(const QList<QImage>& images);

// `values` scaled to unit length; a vector of length <= 1e-6 unchanged.
std::vector<float> normalized(std::vector<float> values);

}  // namespace VisualEmbedder
