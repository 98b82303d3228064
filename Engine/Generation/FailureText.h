#pragma once
// The user's sentence for a failure a generation, a render or a write
// answered or threw (and, for the tool bodies, its cause).
//
// error() turns a thrown exception into the QorError a public call answers:
// a disk failure as diskFull (with its room) or diskNotWritable with the
// disk's message, anything else as QorError::of. read() tells what a failure was:
// its sentence is the error's description. Callers that word a cancel
// their own way test for it first. Any thread.

#include "Engine/Project/DiskGuard.h"
#include "Platform/QorError.h"
#include "Platform/Result.h"

#include <QCoroTask>
#include <QString>

#include <exception>

namespace FailureText {

// What a failure was, for callers that word or count it without naming the
// clients' kinds of error.
struct Reading {
  enum class Cause {
    other,                    // any other failure
    diskFull,                 // not enough room (freeBytes, neededBytes)
    diskNotWritable,          // the folder refused the write
    generationFailed,         // the sound studio failed or refused
    generationNotConfigured,  // the service has no route (not signed in)
  };
  Cause cause = Cause::other;
  QString text;  // the user's sentence
  qint64 freeBytes = 0;
  qint64 neededBytes = 0;
};

inline QorError diskError(const DiskGuard::Failure& f) {
  if (f.kind == DiskGuard::Failure::Kind::outOfSpace)
    return QorError::diskFull(f.message(), f.free, f.needed);
  return QorError::diskNotWritable(f.message());
}

// `error` must hold an exception.
inline QorError error(const std::exception_ptr& error, const QString& otherwise) {
  try {
    std::rethrow_exception(error);
  } catch (const DiskGuard::Failure& f) {
    return diskError(f);
  } catch (...) {
    return QorError::of(std::current_exception(), otherwise);
  }
}

inline Reading read(const QorError& e) {
  using Cause = Reading::Cause;
  using Kind = QorError::Kind;
  switch (e.kind) {
    case Kind::diskFull:
      return {Cause::diskFull, e.errorDescription(), e.freeBytes, e.neededBytes};
    case Kind::diskNotWritable:
      return {Cause::diskNotWritable, e.errorDescription()};
    case Kind::generationFailed:
      return {Cause::generationFailed, e.errorDescription()};
    case Kind::notSignedIn:
      return {Cause::generationNotConfigured, e.errorDescription()};
    default:
      return {Cause::other, e.errorDescription()};
  }
}

// `error` must hold an exception.
inline Reading read(const std::exception_ptr& failure, const QString& otherwise) {
  return read(error(failure, otherwise));
}

// `work`'s value, or what it threw as error(…, otherwise): the public
// calls of the generation clients answer through it.
template <class T>
QCoro::Task<Result<T>> answer(QCoro::Task<T> work, QString otherwise = QStringLiteral(
                                                       "The operation couldn't be completed.")) {
  try {
    co_return co_await std::move(work);
  } catch (...) {
    co_return error(std::current_exception(), otherwise);
  }
}

// read(error, otherwise).text.
inline QString of(const std::exception_ptr& error, const QString& otherwise) {
  return read(error, otherwise).text;
}

}  // namespace FailureText
