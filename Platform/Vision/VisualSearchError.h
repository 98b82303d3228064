#pragma once
// Why search by picture could not do what was asked, with the text the user
// reads. Thrown by the model installation, the tokenizer, model loading and
// the embedder; callers show description() or pass it on.
//
// Thread contract: a value; any thread.

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class VisualSearchError : public std::exception {
 public:
  enum class Kind {
    downloadFailed,   // payload: the archive's file name
    corruptDownload,  // payload: the archive's file name
    tokenizer,        // payload: what is wrong with tokenizer.json
    model,            // payload: what is wrong with an encoder
    unsupported,      // no payload
    notInstalled,     // no payload
    notConfigured,    // no payload: no models address or no pinned digests
    io,               // payload: the file system's or child process's own text
    noPicture,        // no payload: one file has no picture to sample (too
                      // short, no video, nothing decodes)
  };

  VisualSearchError(Kind kind, QString payload = {});

  static VisualSearchError downloadFailed(const QString& name) {
    return {Kind::downloadFailed, name};
  }
  static VisualSearchError corruptDownload(const QString& name) {
    return {Kind::corruptDownload, name};
  }
  static VisualSearchError tokenizer(const QString& message) { return {Kind::tokenizer, message}; }
  static VisualSearchError model(const QString& message) { return {Kind::model, message}; }
  static VisualSearchError io(const QString& message) { return {Kind::io, message}; }
  static VisualSearchError noPicture() { return {Kind::noPicture}; }

  Kind kind() const { return kind_; }
  const QString& payload() const { return payload_; }
  // "Could not download tokenizer.zip.", "Tokenizer problem: …" and so on.
  QString description() const;
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  Kind kind_;
  QString payload_;
  QByteArray utf8_;
};

// Runs `attempt` (an install, say): none when it returned, else the sentence
// for the user of what it threw.
std::optional<QString> failureOf(const std::function<void()>& attempt);
