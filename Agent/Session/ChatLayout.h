#pragma once
// Layout state of the chat column: whether the transcript is empty. The
// session keeps it in step with its entries and writes it only on a change.
// Main thread only.

#include <QObject>

class ChatLayout : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

 public:
  using QObject::QObject;

  bool isEmpty() const { return isEmpty_; }
  void setEmpty(bool empty) {
    if (empty == isEmpty_) return;
    isEmpty_ = empty;
    emit isEmptyChanged(empty);
  }

 signals:
  void isEmptyChanged(bool isEmpty);

 private:
  bool isEmpty_ = true;
};
