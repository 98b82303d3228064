#pragma once
// The running turn under the last message: up to three of the steps the run
// reported (the newest left out), fading by age, and the current action in
// a caption with a highlight band sweeping across it (1.4 s, linear, for
// ever; restarted for every new action text). Main thread only; reads the
// session, writes nothing.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class AgentSession;
class QVariantAnimation;

class LiveTrace : public QWidget {
  Q_OBJECT

 public:
  struct Row {
    QString text;
    double opacity = 1;  // of fg45
    bool operator==(const Row&) const = default;
  };
  // The step rows for `steps`, top (oldest) first.
  static QList<Row> rows(const QStringList& steps);
  // The highlight band at `phase` over a text `width` wide: left edge and width.
  static std::pair<double, double> band(double width, double phase);

  explicit LiveTrace(AgentSession& session, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  double phase() const { return phase_; }
  QString actionText() const { return action_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void sync();
  AgentSession& session_;
  QList<Row> rows_;
  QString action_;
  double phase_ = 0;
  QVariantAnimation* sweep_ = nullptr;
};
