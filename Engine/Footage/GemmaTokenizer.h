#pragma once
// The text encoder's tokenizer: byte-pair merges with byte fallback, read
// from the models' "tokenizer.json". Turns a search phrase into a row of
// token ids closed by the end-of-sequence id and padded with zeros.
//
// Thread contract: immutable after construction; encode() may run on any
// number of threads at once.

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

class GemmaTokenizer {
 public:
  // Reads the file at `jsonPath`. Throws VisualSearchError: the file system's
  // text (Kind::io) when it cannot be read, the parser's text when it is not
  // JSON, Kind::tokenizer "unreadable tokenizer.json" when the model, its
  // vocabulary or its merges are missing.
  explicit GemmaTokenizer(const QString& jsonPath);

  // Exactly `length` ids (length >= 1).
  std::vector<int32_t> encode(const QString& text, int length) const;

  int32_t eos() const { return eos_; }
  int32_t pad() const { return 0; }

 private:
  QHash<QString, int32_t> vocab_;
  QHash<QString, int> ranks_;
  int32_t eos_ = 1;
};
