#pragma once
// A clock the tests advance by hand and sounds that only remember what was
// asked of them, for the first-run introduction.

#include "UI/Onboarding/CeremonyAudio.h"
#include "UI/Onboarding/CeremonyClock.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

class ManualClock : public CeremonyClock {
 public:
  struct Repeat {
    double interval = 0;
    double next = 0;
    bool running = true;
    std::function<void()> tick;
  };

  void after(double seconds, QObject* guard, std::function<void()> then) override {
    waits_.push_back({now_ + seconds, QPointer<QObject>(guard), guard != nullptr, std::move(then)});
  }
  std::unique_ptr<Ticker> every(double seconds, std::function<void()> tick) override {
    auto repeat = std::make_shared<Repeat>(Repeat{seconds, now_ + seconds, true, std::move(tick)});
    repeats_.push_back(repeat);
    return std::make_unique<Handle>(repeat);
  }

  double now() const { return now_; }
  // Runs everything due within `seconds`, in time order.
  void advance(double seconds) {
    const double end = now_ + seconds + 1e-9;
    while (true) {
      double due = std::numeric_limits<double>::infinity();
      for (const Wait& w : waits_) due = std::min(due, w.due);
      for (const auto& r : repeats_)
        if (r->running) due = std::min(due, r->next);
      if (due > end) break;
      now_ = std::max(now_, due);
      for (std::size_t i = 0; i < waits_.size(); ++i) {
        if (waits_[i].due > due) continue;
        Wait w = std::move(waits_[i]);
        waits_.erase(waits_.begin() + static_cast<std::ptrdiff_t>(i));
        if (!w.guarded || w.guard) w.then();
        break;  // the list may have changed
      }
      for (const auto& r : std::vector(repeats_)) {
        if (!r->running || r->next > due) continue;
        r->next += r->interval;
        r->tick();
      }
    }
    now_ = std::max(now_, end - 1e-9);
  }
  // The last repeating tick started (nullptr when none).
  std::shared_ptr<Repeat> lastRepeat() const {
    return repeats_.empty() ? nullptr : repeats_.back();
  }

 private:
  struct Wait {
    double due;
    QPointer<QObject> guard;
    bool guarded;
    std::function<void()> then;
  };
  class Handle : public Ticker {
   public:
    explicit Handle(std::shared_ptr<Repeat> r) : r_(std::move(r)) {}
    ~Handle() override { r_->running = false; }
    void stop() override { r_->running = false; }

   private:
    std::shared_ptr<Repeat> r_;
  };

  double now_ = 0;
  std::vector<Wait> waits_;
  std::vector<std::shared_ptr<Repeat>> repeats_;
};

// What each sound was asked to do.
struct SoundLog {
  int plays = 0;
  int stops = 0;
  bool playing = false;
  bool looping = false;
  float volume = 1;
  std::vector<float> volumes;  // every volume set, in order
};

class RecordedSound : public CeremonyAudio::Sound {
 public:
  explicit RecordedSound(std::shared_ptr<SoundLog> log) : log_(std::move(log)) {}
  float volume() const override { return log_->volume; }
  void setVolume(float v) override {
    log_->volume = v;
    log_->volumes.push_back(v);
  }
  void setLooping(bool looping) override { log_->looping = looping; }
  void play() override {
    ++log_->plays;
    log_->playing = true;
  }
  void stop() override {
    ++log_->stops;
    log_->playing = false;
  }
  bool isPlaying() const override { return log_->playing; }

 private:
  std::shared_ptr<SoundLog> log_;
};

// Sounds by name; a name not listed is missing.
struct SoundShelf {
  std::map<QString, std::shared_ptr<SoundLog>> logs;
  QStringList available{QStringLiteral("launch-ceremony"), QStringLiteral("onboarding-ambient"),
                        QStringLiteral("other")};
  CeremonyAudio::SoundSource source() {
    return [this](const QString& name, const QString&) -> std::unique_ptr<CeremonyAudio::Sound> {
      if (!available.contains(name)) return nullptr;
      auto log = std::make_shared<SoundLog>();
      logs[name] = log;
      return std::make_unique<RecordedSound>(log);
    };
  }
};
