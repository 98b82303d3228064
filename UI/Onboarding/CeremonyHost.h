#pragma once
// The first-run introduction's scenes, over a dark backdrop:
//   the opening    the wordmark and two lines on a fixed 8.3 s timeline,
//                  hurried by advance() (every wait begun afterwards ends at
//                  once; one under way runs out first)
//   the question   "What did you cut with before?" with five answers; the
//                  answer sets the keyboard map, once
//   the ready card "Three things, then you're in." and "Start editing"
// The scene, highlight, answer and closing lines live in the shared model,
// so the controller's keys and the view agree. Values the timeline animates
// are kept as targets (set when a step starts) and drawn eased towards them.
//
// Thread contract: main thread only.

#include "Engine/Shortcuts/ShortcutPreset.h"
#include "UI/Onboarding/CeremonyModel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class CeremonyAudio;
class CeremonyClock;
class FireGlow;
class KeyBindingsStore;
class QAbstractButton;
class QLabel;
class QVariantAnimation;

class CeremonyHost : public QWidget {
  Q_OBJECT

 public:
  struct PastEditor {
    QString id;
    QString name;
    ShortcutPreset preset;
    QString confirmation;
    bool operator==(const PastEditor&) const = default;
  };
  static const std::array<PastEditor, 5>& editors();

  // The values the timeline animates.
  enum class Value {
    backdrop,
    wordmark,
    wordmarkScale,
    centerDarken,
    headline,
    sub,
    question,
  };

  struct Services {
    KeyBindingsStore& keys;
    CeremonyAudio& audio;
    CeremonyClock& clock;
  };

  CeremonyHost(CeremonyModel& model, std::function<void()> onInteractive, Services services,
               QWidget* parent = nullptr);
  ~CeremonyHost() override;

  // Where the timeline sent a value last (what it shows once eased there).
  double target(Value value) const { return targets_[static_cast<int>(value)]; }
  bool hurried() const { return hurried_; }

  // The question's answer rows, the two skip buttons and "Start editing".
  QAbstractButton* row(int index) const { return rows_.at(index); }
  QAbstractButton* skipButton() const;
  QAbstractButton* startButton() const { return start_; }
  QString footerText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void runCinematic();
  void step(int index);
  void wait(QList<double> seconds, std::function<void()> then);
  void animate(Value value, double to, int ms, bool easeIn = false);
  double shown(Value value) const { return shown_[static_cast<int>(value)]; }
  void enterQuestion();
  void choose(int index);
  void follow();
  void place();

  CeremonyModel& model_;
  std::function<void()> onInteractive_;
  Services s_;
  bool started_ = false;
  bool hurried_ = false;
  std::array<double, 7> targets_{0, 0, 0.85, 0, 0, 0, 0};
  std::array<double, 7> shown_{0, 0, 0.85, 0, 0, 0, 0};
  std::array<QPointer<QVariantAnimation>, 7> animations_;
  QWidget* wordmark_;
  FireGlow* glow_;
  QAbstractButton* openingSkip_;
  QWidget* scene_;  // the question and ready scenes, at questionOpacity
  QWidget* question_;
  QWidget* ready_;
  std::array<QAbstractButton*, 5> rows_{};
  QLabel* footer_;
  std::array<QWidget*, 3> readyLines_{};
  QAbstractButton* start_;
  QAbstractButton* sceneSkip_;
};
