#include "Agent/Model/EventStreamEvents.h"

bool EventStreamEvents::takeLine(QByteArrayView line) {
  if (dispatched_) {
    dispatched_ = false;
    hasData_ = false;
    name_.truncate(0);  // truncate keeps the capacity for the next event
    data_.truncate(0);
  }
  if (firstLine_) {
    firstLine_ = false;
    if (line.startsWith("\xEF\xBB\xBF")) line = line.sliced(3);
  }
  if (line.isEmpty()) {
    if (!hasData_) {
      name_.truncate(0);
      return false;
    }
    data_.chop(1);  // the line feed after the last data line
    dispatched_ = true;
    return true;
  }
  if (line.front() == ':') return false;

  const qsizetype colon = line.indexOf(':');
  QByteArrayView field = line, value;
  if (colon >= 0) {
    field = line.first(colon);
    value = line.sliced(colon + 1);
    if (value.startsWith(' ')) value = value.sliced(1);
  }
  if (field == "data") {
    data_.append(value.data(), value.size());
    data_.append('\n');
    hasData_ = true;
  } else if (field == "event") {
    name_.truncate(0);
    name_.append(value.data(), value.size());
  }
  return false;
}
