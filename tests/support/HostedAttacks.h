#pragma once
// The replies a hostile or broken hosted service sends, for the tests of
// every hosted client against the loopback stand-in: a body announced as
// 10 GiB and cut short, a body cut short within the cap, a body without
// end, a drip of one byte a second, a 512 MiB JSON error and an error text
// of 100,000 characters wrapped in markup. None of them is sent whole: the
// stand-in streams until the client stops reading.
//
// ShortLimits shrinks HostedCall's caps to kCap and its deadline to
// kDeadline, so each attack ends in seconds; PeakMemory samples the
// process's anonymous memory while a call runs. Main thread only.

#include "Platform/HostedCall.h"
#include "Platform/ProcessMemory.h"
#include "support/StandInBackend.h"

#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace HostedAttacks {

inline constexpr std::chrono::milliseconds kDeadline{3000};
inline constexpr qint64 kCap = 4LL << 20;  // every kind's cap under ShortLimits
// The most a call may end after its deadline (a loaded machine, the
// stand-in's own timers): the test's bound, not a speed target.
inline constexpr std::chrono::milliseconds kEndWithin{kDeadline * 8};
// The deadline of the attacks a cap or a check ends (ShortLimits::setFor).
inline constexpr std::chrono::milliseconds kRoomyDeadline{kEndWithin * 4};
// The most an attack may raise the process's anonymous memory: the caps
// are 4 MiB and Qt's buffer 1 MiB, so a few tens of MiB with copies; the
// rest is slack for the allocator and a machine under load. An attack read
// whole would pass it by far (10 GiB, 512 MiB).
inline constexpr qint64 kPeakGrowth = 192LL << 20;

enum class Attack { hugeLengthCut, cutWithinCap, endless, drip, hugeJsonError, longErrorText };

inline const char* nameOf(Attack a) {
  switch (a) {
    case Attack::hugeLengthCut:
      return "10 GiB announced, cut short";
    case Attack::cutWithinCap:
      return "cut short within the cap";
    case Attack::endless:
      return "a body without end";
    case Attack::drip:
      return "one byte a second";
    case Attack::hugeJsonError:
      return "a 512 MiB JSON error";
    case Attack::longErrorText:
      return "an error text of 100,000 characters";
  }
  return "";
}

// The error text of longErrorText, before the client cleans it.
inline QString longErrorText() {
  return QStringLiteral("<b>") + QString(100'000, u'x') + QStringLiteral("</b>");
}

// The reply of `attack`: a 2xx body typed `contentType` (its first bytes
// `opening`, then filler), or an error of `errorStatus`.
inline StandInBackend::Reply reply(Attack attack, const QByteArray& contentType,
                                   int errorStatus = 500, const QByteArray& opening = {}) {
  using Reply = StandInBackend::Reply;
  const QByteArray filler(64 << 10, 'x');
  Reply r;
  r.status = 200;
  r.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", contentType));
  if (!opening.isEmpty()) r.parts.append(StandInBackend::Part{opening, 0});
  switch (attack) {
    case Attack::hugeLengthCut:
      r.flow = StandInBackend::Flow{filler, 2LL << 20, 0};
      r.claimingLength(10LL << 30).thenCut();
      return r;
    case Attack::cutWithinCap:
      r.flow = StandInBackend::Flow{filler, 1LL << 20, 0};
      r.claimingLength(kCap - 1).thenCut();
      return r;
    case Attack::endless:
      r.chunked = true;
      r.flow = StandInBackend::Flow{filler, -1, 0};
      return r;
    case Attack::drip:
      r.chunked = true;
      r.flow = StandInBackend::Flow{"x", -1, 1000};
      return r;
    case Attack::hugeJsonError: {
      Reply e;
      e.status = errorStatus;
      e.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
      e.parts.append(StandInBackend::Part{"{\"error\":\"", 0});
      e.flow = StandInBackend::Flow{filler, -1, 0};
      e.claimingLength(512LL << 20);
      return e;
    }
    case Attack::longErrorText:
      return Reply::json(errorStatus, QJsonObject{{QStringLiteral("error"), longErrorText()}});
  }
  return r;
}

struct ShortLimits {
  ShortLimits() { set(kDeadline); }
  // Before each attack: the drip meets the short deadline; every other
  // attack is ended by a cap or a check, so it gets a deadline a starved
  // loopback stand-in never reaches while it streams up to the cap.
  void setFor(Attack attack) { set(attack == Attack::drip ? kDeadline : kRoomyDeadline); }
  void set(std::chrono::milliseconds deadline) {
    HostedCall::Limits l;
    l.jsonBytes = l.soundBytes = l.pictureBytes = l.videoBytes = kCap;
    l.deadline = deadline;
    HostedCall::setLimits(l);
  }
  ~ShortLimits() { HostedCall::setLimits({}); }
  ShortLimits(const ShortLimits&) = delete;
  ShortLimits& operator=(const ShortLimits&) = delete;
};

// The growth of the process's anonymous memory over its value at start,
// sampled every 10 ms while the event loop runs.
class PeakMemory {
 public:
  PeakMemory() {
    start_ = now();
    peak_ = start_;
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { peak_ = std::max(peak_, now()); });
    timer_.start();
  }
  qint64 growth() {
    peak_ = std::max(peak_, now());
    return peak_ - start_;
  }

 private:
  static qint64 now() {
    const auto r = ProcessMemory::read();
    return r ? r->anonymousBytes : 0;
  }
  QTimer timer_;
  qint64 start_ = 0;
  qint64 peak_ = 0;
};

}  // namespace HostedAttacks
