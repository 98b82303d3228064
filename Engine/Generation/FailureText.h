#pragma once
// The user's sentence for an error a generation, a render or a write threw
// (and, for the tool bodies, its cause):
// a disk failure's message, an audio or video generation error's
// description, a QorError's description, another exception's what() as
// UTF-8; `otherwise` for anything that is no std::exception. Callers that
// word a cancel their own way test for it first. Any thread.

#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/VideoGen.h"
#include "Engine/Project/DiskGuard.h"
#include "Platform/QorError.h"

#include <QString>

#include <exception>

namespace FailureText {

// What a failure was, for callers that word or count it without naming the
// clients' exception types.
struct Reading {
  enum class Cause {
    other,                    // any other exception
    diskFull,                 // DiskGuard: not enough room (freeBytes, neededBytes)
    diskNotWritable,          // DiskGuard: the folder refused the write
    generationFailed,         // the sound studio failed or refused
    generationNotConfigured,  // the sound studio has no route (not signed in)
  };
  Cause cause = Cause::other;
  QString text;  // the user's sentence
  qint64 freeBytes = 0;
  qint64 neededBytes = 0;
};

// `error` must hold an exception.
inline Reading read(const std::exception_ptr& error, const QString& otherwise) {
  using Cause = Reading::Cause;
  try {
    std::rethrow_exception(error);
  } catch (const DiskGuard::Failure& f) {
    const bool full = f.kind == DiskGuard::Failure::Kind::outOfSpace;
    return {full ? Cause::diskFull : Cause::diskNotWritable, f.message(), full ? f.free : 0,
            full ? f.needed : 0};
  } catch (const AudioGen::AudioError& e) {
    return {e.kind() == AudioGen::AudioError::Kind::notConfigured ? Cause::generationNotConfigured
                                                                  : Cause::generationFailed,
            e.description()};
  } catch (const VideoGen::VideoError& e) {
    return {Cause::other, e.description()};
  } catch (const QorError& e) {
    return {Cause::other, e.errorDescription()};
  } catch (const std::exception& e) {
    return {Cause::other, QString::fromUtf8(e.what())};
  } catch (...) {
    return {Cause::other, otherwise};
  }
}

// read(error, otherwise).text.
inline QString of(const std::exception_ptr& error, const QString& otherwise) {
  return read(error, otherwise).text;
}

}  // namespace FailureText
