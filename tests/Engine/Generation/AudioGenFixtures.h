#pragma once
// The sound studio on the loopback stand-in for the audio client's tests:
// the hosted-routes port pointing the audio service at it (with the headers
// the account's route carries), the replies the port absorbed, an empty
// sounds folder, and a runner that turns a task into its value or error.

#include "Engine/Generation/AudioGen.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Project/DiskGuard.h"
#include "Platform/Result.h"
#include "support/GenerationStandIn.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QNetworkReply>

#include <exception>
#include <optional>
#include <type_traits>

namespace AudioGenFixtures {

template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;         // a piece that throws
  std::optional<QorError> failure;  // a call that answers a Result
  bool done = false;

  // The sentence of the sound studio's failure or refusal ("" otherwise).
  QString audioError() const {
    if (failure && (failure->kind == QorError::Kind::generationFailed ||
                    failure->kind == QorError::Kind::notSignedIn))
      return failure->reason;
    if (!error) return {};
    try {
      std::rethrow_exception(error);
    } catch (const QorError& e) {
      return e.kind == QorError::Kind::generationFailed || e.kind == QorError::Kind::notSignedIn
                 ? e.reason
                 : QString();
    } catch (...) {
      return {};
    }
  }
  // Whether it failed with E, thrown or answered (a cancel answered as
  // QorError::cancelled, a disk failure as diskFull or diskNotWritable).
  template <class E>
  bool failedWith() const {
    if (failure) {
      using Kind = QorError::Kind;
      if constexpr (std::is_same_v<E, CancelledError>) return failure->kind == Kind::cancelled;
      if constexpr (std::is_same_v<E, DiskGuard::Failure>)
        return failure->kind == Kind::diskFull || failure->kind == Kind::diskNotWritable;
      return std::is_same_v<E, QorError>;
    }
    if (!error) return false;
    try {
      std::rethrow_exception(error);
    } catch (const E&) {
      return true;
    } catch (...) {
      return false;
    }
  }
};

template <class T>
QCoro::Task<> runInto(QCoro::Task<T> task, Outcome<T>* out) {
  try {
    out->value.emplace(co_await std::move(task));
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

template <class T>
QCoro::Task<> runInto(QCoro::Task<Result<T>> task, Outcome<T>* out) {
  Result<T> got = co_await std::move(task);
  if (got)
    out->value.emplace(got.take());
  else
    out->failure = got.error();
  out->done = true;
}

template <class T>
struct ValueOf {
  using type = T;
};
template <class T>
struct ValueOf<Result<T>> {
  using type = T;
};

// Started now; the event loop runs it while the test waits on `done`.
// A task of a Result<T> is run into an Outcome<T>.
template <class R, class T = typename ValueOf<R>::type>
struct Running {
  Outcome<T> out;
  QCoro::Task<> task;
  explicit Running(QCoro::Task<R> t) : task(runInto(std::move(t), &out)) {}
  bool wait(int timeoutMs = TestSupport::kHangGuardMs) {
    return TestSupport::waitUntil([this] { return out.done; }, timeoutMs);
  }
};

template <class R, class T = typename ValueOf<R>::type>
Outcome<T> outcome(QCoro::Task<R> task) {
  Running<R> r(std::move(task));
  r.wait();
  return std::move(r.out);
}

struct Studio {
  StandInBackend backend;
  GenerationStandIn studio{backend};
  QList<QByteArray> absorbed;  // "x-qor-run" of each reply the port absorbed

  Studio() {
    QDir(AudioGen::soundsDirectory()).removeRecursively();
    HostedRoutes::install(
        {[this](HostedRoutes::Service) -> QCoro::Task<HostedRoutes::Route> {
           HostedRoutes::Route r;
           r.url = backend.url().resolved(QUrl(GenerationStandIn::kAudioRoute));
           r.headers = {{"Authorization", "Bearer token-1"}, {"apikey", StandInBackend::anonKey()}};
           co_return r;
         },
         [this](const QNetworkReply& reply) { absorbed.append(reply.rawHeader("x-qor-run")); }});
  }
  ~Studio() {
    HostedRoutes::install({});
    QDir(AudioGen::soundsDirectory()).removeRecursively();
  }
};

}  // namespace AudioGenFixtures
