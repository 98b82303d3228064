#pragma once
// The hover of marks a view paints itself (the timeline's transition chips,
// the library's tiles), each named by a key: the mark under the pointer
// eases in while the one it left eases out, each at its own pace, so a view
// paints every mark with its eased amount and repaints only the marks that
// moved. Main thread only.

#include "Design/Motion.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class HoverEases : public QObject {
  Q_OBJECT

 public:
  HoverEases(MotionTiming timing, QObject* parent = nullptr);

  // The mark under the pointer now (none: no mark).
  void setHovered(const std::optional<QString>& id);
  const std::optional<QString>& hovered() const { return hovered_; }
  // How hovered `id` is drawn: 0 not at all, 1 fully.
  double amount(const QString& id) const;
  // No mark is drawn hovered: a view can skip asking.
  bool isIdle() const { return eases_.isEmpty(); }

 signals:
  void moved(const QString& id);  // amount(id) changed

 private:
  MotionTiming timing_;
  std::optional<QString> hovered_;
  QHash<QString, AnimatedValue*> eases_;  // the marks drawn above 0
};
