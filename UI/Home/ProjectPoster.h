#pragma once
// The poster tile of one project file: a raised rounded rectangle (6 pt
// radius) with the project's poster scaled to fill and cropped, or the
// "film" symbol while there is none, and a 1 pt border of white at 7 %.
// The poster is asked of RecentProjects::poster() when the tile is made and
// arrives on the main thread; a tile that goes away first drops the answer.
// Main thread only.

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>

#include <functional>

class ProjectPoster : public QWidget {
  Q_OBJECT

 public:
  // Where posters come from; the default is RecentProjects::poster.
  using Loader = std::function<QFuture<QImage>(const QString& projectPath)>;

  ProjectPoster(const QString& projectPath, QSize size, Loader loader = nullptr,
                QWidget* parent = nullptr);

  const QImage& image() const { return image_; }
  QSize sizeHint() const override { return size_; }

 signals:
  void imageArrived();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize size_;
  QImage image_;
  QFutureWatcher<QImage> watcher_;
};
