#pragma once
// The sound studio on the loopback stand-in for the audio client's tests:
// the hosted-routes port pointing the audio service at it (with the headers
// the account's route carries), the replies the port absorbed, an empty
// sounds folder, and a runner that turns a task into its value or error.

#include "Engine/Generation/AudioGen.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "support/GenerationStandIn.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QNetworkReply>

#include <exception>
#include <optional>

namespace AudioGenFixtures {

template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;

  // The error's text when it is an AudioError ("" otherwise).
  QString audioError() const {
    if (!error) return {};
    try {
      std::rethrow_exception(error);
    } catch (const AudioGen::AudioError& e) {
      return e.description();
    } catch (...) {
      return {};
    }
  }
  template <class E>
  bool failedWith() const {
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

// Started now; the event loop runs it while the test waits on `done`.
template <class T>
struct Running {
  Outcome<T> out;
  QCoro::Task<> task;
  explicit Running(QCoro::Task<T> t) : task(runInto(std::move(t), &out)) {}
  bool wait(int timeoutMs = TestSupport::kHangGuardMs) {
    return TestSupport::waitUntil([this] { return out.done; }, timeoutMs);
  }
};

template <class T>
Outcome<T> outcome(QCoro::Task<T> task) {
  Running<T> r(std::move(task));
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
