#pragma once
// Turns event-stream lines into events by the format's field rules:
//  - a line "name:value" sets field `name`; one space after the colon is
//    dropped ("data: x" and "data:x" are the same); a line without a colon is
//    a field with an empty value; a line beginning with ':' is a comment;
//  - "data" lines of one event are joined with a line feed, "event" names it,
//    every other field ("id", "retry", unknown ones) is ignored;
//  - a blank line completes the event; an event without any "data" line is
//    dropped, and so is an event still open when the body ends (the caller
//    simply stops feeding lines);
//  - a byte order mark before the first line is ignored.
// Not thread-safe.

#include <QByteArray>
#include <QByteArrayView>

class EventStreamEvents {
 public:
  // Takes one line without its ending. Returns true when the line completed an
  // event: `name()` and `data()` then hold it until the next call.
  bool takeLine(QByteArrayView line);

  QByteArrayView name() const { return name_; }
  QByteArrayView data() const { return data_; }

 private:
  QByteArray name_;
  QByteArray data_;  // joined data lines, each followed by a line feed until dispatch
  bool hasData_ = false;
  bool dispatched_ = false;  // name_ and data_ hold a finished event
  bool firstLine_ = true;
};
