#pragma once
// Random-weight base-size encoders for the search-by-picture benchmarks,
// made with the program's own libtorch, so they run from a clean checkout:
//
//   image  ViT-B/16 image tower: 224 px RGB 0…1 in, patches of 16 (196
//          tokens), 768 wide, 12 pre-norm layers of 12 heads and a 3072 MLP,
//          then an attention-pooling head (one probe token): [N, 768] out.
//   text   the text tower of the same width and depth over [1, 64] int32 ids,
//          pooled at the last token: [1, 768] out. Its vocabulary is 32,768
//          rows rather than the tokenizer's 256,000: a lookup costs the same
//          whatever the table's height, and the smaller table keeps the file
//          at ~440 MB instead of ~1.1 GB.
//
// Each file is TorchScript with the extra file "qor-visual.json" the
// program's loader checks; python3-torch loads the same file (the peer).
// The weights are random (seeded): speed does not depend on them. The files
// are large, so they are made at bench time in the benchmarks' media folder
// and never committed. This header drags no torch header into its includers.

#include <QString>

namespace BaseTower {

// Writes the tower of `kind` ("image" or "text") to `path` (through a
// partial file renamed once complete). Empty when written, else why not.
QString write(const QString& kind, const QString& path);

// The tower of `kind` in `folder` ("base-<kind>.pt"), made when it is not
// there yet. Empty with `error` set when it cannot be made.
QString file(const QString& folder, const QString& kind, QString* error);

}  // namespace BaseTower
