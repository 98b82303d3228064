#pragma once
// The user's sentence for an error a generation, a render or a write threw:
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

// `error` must hold an exception.
inline QString of(const std::exception_ptr& error, const QString& otherwise) {
  try {
    std::rethrow_exception(error);
  } catch (const DiskGuard::Failure& f) {
    return f.message();
  } catch (const AudioGen::AudioError& e) {
    return e.description();
  } catch (const VideoGen::VideoError& e) {
    return e.description();
  } catch (const QorError& e) {
    return e.errorDescription();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return otherwise;
  }
}

}  // namespace FailureText
