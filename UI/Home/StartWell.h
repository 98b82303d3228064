#pragma once
// The drop well of the projects home: the chat composer for a first prompt
// and, under it, the browse button ("Drag your clips here" · "or click to
// browse"; "Drop to start" while files are dragged over the home) with a
// folder choice at its end ("· Choose a folder", for a whole folder), on a
// rounded rectangle (20 pt radius) with a 2 pt dashed accent outline. The
// outline is at 95 % while `targeted`, else 62 % while hovered, else 36 %;
// the fill is accent at 8 % while targeted, else 2 %. Both ease over 0.15 s.
//
// The well keeps no data: the composer calls `startFresh` before it sends
// (its launch-start action), the browse button runs `browse` and the folder
// choice `browseFolder`. It takes no
// drops itself: the whole home does. Main thread only.

#include "UI/Chat/ChatComposer.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class EasedValue;

class BrowseButton : public QAbstractButton {
  Q_OBJECT

 public:
  static const QString kFolderChoice;  // "Choose a folder"

  explicit BrowseButton(QWidget* parent = nullptr);
  void setTargeted(bool targeted);
  bool isTargeted() const { return targeted_; }
  QString headline() const;
  QSize sizeHint() const override;
  // The folder choice drawn at the end of the row; its clicks are its own.
  QAbstractButton* folderButton() const { return folder_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Where the row's parts go: the row is centred as a whole.
  int rowStart() const;
  void placeFolderButton();

  bool targeted_ = false;
  QAbstractButton* folder_;
};

class StartWell : public QWidget {
  Q_OBJECT

 public:
  StartWell(ChatComposer::Services composer, std::function<void()> startFresh,
            std::function<void()> browse, std::function<void()> browseFolder,
            QWidget* parent = nullptr);

  bool isHovered() const { return hovered_; }
  bool isTargeted() const { return targeted_; }
  void setTargeted(bool targeted);
  // The outline's opacity the well eases toward.
  double outlineOpacity() const;

  ChatComposer* composer() const { return composer_; }
  BrowseButton* browseButton() const { return browse_; }

 signals:
  void hoveredChanged(bool hovered);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void follow();

  bool hovered_ = false;
  bool targeted_ = false;
  ChatComposer* composer_;
  BrowseButton* browse_;
  EasedValue* outline_;
  EasedValue* fill_;
};
