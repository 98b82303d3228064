#pragma once
// Which matte a subject cut-out uses: the people in the frame, the salient
// foreground, or a subject named in words and tracked by the mask service.
//
// Stored in documents as its raw value: "person", "foreground", or "track:"
// followed by the prompt. Equality is that of the raw value.

#include <QString>

#include <optional>

class JsonReader;

struct SubjectMaskMode {
  enum class Kind { tracked, person, foreground };

  Kind kind = Kind::person;
  QString prompt;  // only for `tracked`; builders pass a normalised prompt

  static SubjectMaskMode person() { return {Kind::person, {}}; }
  static SubjectMaskMode foreground() { return {Kind::foreground, {}}; }
  // Stores `prompt` as given: callers normalise it first (`normalize`).
  static SubjectMaskMode tracked(const QString& prompt) { return {Kind::tracked, prompt}; }

  QString rawValue() const;

  // Exactly "person" or "foreground", or "track:" followed by text that is
  // not empty after `normalize` (the normalised text becomes the prompt);
  // anything else, other capitalisations included, gives nullopt.
  static std::optional<SubjectMaskMode> fromRawValue(const QString& raw);

  // Lower-cased, split at runs of white space and line breaks, empty pieces
  // dropped, joined with single spaces.
  static QString normalize(const QString& prompt);

  bool operator==(const SubjectMaskMode& other) const { return rawValue() == other.rawValue(); }
};

// Reads `key` of `reader`: missing or null gives nullopt; a value that is not
// a string or not a valid raw value throws JsonDecodeError.
std::optional<SubjectMaskMode> readSubjectMaskMode(const JsonReader& reader, const QString& key);
