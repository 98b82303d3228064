#pragma once
// The picture-search models on this computer: where they live, whether they
// are installed, the one shared install with its progress, and the warm-up
// that loads them before the first search needs them (the loading itself and
// the embedding calls are in VisualEmbedder.h).
//
// Thread contract: every function may run on any thread; install() blocks
// and is never called on the main thread.

#include <QList>
#include <QString>

#include <optional>

namespace VisualModels {

// One downloadable archive with its pinned size and SHA-256 digest.
struct Artifact {
  QString name;    // file name, both on the host and in the models folder
  QString sha256;  // 64 lower-case hexadecimal characters
  qint64 bytes = 0;
  bool operator==(const Artifact&) const = default;
};

// The models folder, created (with its parents) on every read.
QString directory();

// True when the image encoder, the text encoder and the tokenizer file are
// all in the models folder (existence only).
bool isInstalled();

// While an install runs, the verified share of the archives' bytes (0…1);
// absent otherwise.
std::optional<double> downloadProgress();

// Returns at once when installed; otherwise joins the install that runs or
// starts one, and returns when it has ended. Throws VisualSearchError.
void install();

// Starts a background load of the models when they are installed and no
// warm-up has started yet; returns at once.
void warm();

}  // namespace VisualModels
