#pragma once
// The video service on the loopback stand-in for the video client's tests:
// the hosted-routes port pointing the video service at it (signed in or
// out at the test's word, with the headers the account's route carries),
// the replies the port absorbed, an empty videos folder, and a clock that
// each wait between polls moves on at once.

#include "AudioGenFixtures.h"

#include "Engine/Generation/VideoGen.h"

#include <QFile>

namespace VideoGenFixtures {

using AudioGenFixtures::outcome;
using AudioGenFixtures::Outcome;
using AudioGenFixtures::Running;

// The sentence of the video service's failure ("" for a cancel or none).
template <class T>
QString videoError(const Outcome<T>& o) {
  if (!o.failure || o.failure->isCancelled()) return {};
  return o.failure->reason;
}

inline QByteArray jpeg(char fill) { return QByteArray(64, fill); }

inline VideoGen::TransitionRequest bridge(const QString& prompt = QStringLiteral("a slow dissolve"),
                                          int variant = 0) {
  VideoGen::TransitionRequest r;
  r.startJPEG = jpeg('a');
  r.endJPEG = jpeg('b');
  r.prompt = prompt;
  r.variant = variant;
  return r;
}

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

struct VideoStudio {
  StandInBackend backend;
  GenerationStandIn stand{backend};
  std::shared_ptr<GenerationStandIn::VideoJobs> jobs = stand.serveVideo();
  bool signedIn = true;
  QList<QByteArray> absorbed;  // "x-qor-run" of each reply the port absorbed
  std::chrono::milliseconds clock{0};
  int waits = 0;
  // Called at each wait before the clock moves (a test signs out there).
  std::function<void()> onWait;

  static QCoro::Task<HostedRoutes::Route> route(VideoStudio* s) {
    if (!s->signedIn) throw HostedRoutes::SignedOut(QStringLiteral("Sign in to use qor."));
    HostedRoutes::Route r;
    r.url = s->backend.url().resolved(QUrl(GenerationStandIn::kVideoRoute));
    r.headers = {{"Authorization", "Bearer token-1"},
                 {"apikey", StandInBackend::anonKey()},
                 {"Content-Type", "application/json"}};
    co_return r;
  }
  static QCoro::Task<> instantWait(VideoStudio* s, std::chrono::milliseconds ms,
                                   CancelFlag cancel) {
    cancel.throwIfCancelled();
    ++s->waits;
    if (s->onWait) s->onWait();
    s->clock += ms;
    co_return;
  }

  VideoStudio() {
    QDir(VideoGen::videosDirectory()).removeRecursively();
    HostedRoutes::install(
        {[this](HostedRoutes::Service) { return route(this); },
         [this](const QNetworkReply& reply) { absorbed.append(reply.rawHeader("x-qor-run")); }});
    VideoGen::setTiming({[this] { return clock; },
                         [this](std::chrono::milliseconds ms, CancelFlag cancel) {
                           return instantWait(this, ms, cancel);
                         }});
  }
  ~VideoStudio() {
    HostedRoutes::install({});
    VideoGen::setTiming({});
    QDir(VideoGen::videosDirectory()).removeRecursively();
  }

  // The request ids the status polls asked about, in order.
  QStringList polledIds() const {
    QStringList ids;
    for (const StandInBackend::Request& r : stand.videoRequests(QStringLiteral("status")))
      ids << r.json().value(QStringLiteral("requestId")).toString();
    return ids;
  }
};

}  // namespace VideoGenFixtures
