#pragma once
// The text encoder's tokenizer: byte-pair merges with byte fallback, read
// from the models' "tokenizer.json". Turns a search phrase into a row of
// token ids closed by the end-of-sequence id and padded with zeros.
//
// Only "model.vocab" and "model.merges" are read; the file's own normaliser
// and pre-tokeniser are not: the text is lower-cased, trimmed and its spaces
// written as U+2581 here, then split into one symbol per character (a
// character outside the vocabulary becomes one "<0xNN>" symbol per UTF-8
// byte), and adjacent symbols are merged lowest rank first.
//
// Thread contract: immutable after construction; encode() may run on any
// number of threads at once.

#include <QByteArray>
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
  // The same from the file's bytes; `name` stands for the file in the texts.
  static GemmaTokenizer fromBytes(const QByteArray& json,
                                  const QString& name = QStringLiteral("tokenizer.json"));

  // Exactly `length` ids (length >= 1).
  std::vector<int32_t> encode(const QString& text, int length) const;

  int32_t eos() const { return eos_; }
  int32_t pad() const { return 0; }

 private:
  friend class GemmaTokenizerTestPeer;

  GemmaTokenizer() = default;
  void read(const QByteArray& json, const QString& name);

  // Lower case, outer whitespace and newlines removed, U+0020 as U+2581.
  static QString normalized(const QString& text);
  // One symbol per character, or its UTF-8 bytes as "<0xNN>" symbols.
  std::vector<QString> symbols(const QString& normal) const;
  // The merge rank of `left` + " " + `right`, or -1; `key` is scratch space.
  int rank(const QString& left, const QString& right, QString& key) const;
  void merge(std::vector<QString>& symbols) const;

  QHash<QString, int32_t> vocab_;
  // "left right" -> position in the merge list; lower merges first.
  QHash<QString, int> ranks_;
  int32_t eos_ = 1;
  int32_t unk_ = 3;
};
