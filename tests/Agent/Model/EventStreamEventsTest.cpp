#include "Agent/Model/EventStreamEvents.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>

namespace {

using Events = QList<QPair<QByteArray, QByteArray>>;  // name, data

// Feeds `lines` (already split, without endings) and collects every event.
Events eventsOf(const QList<QByteArray>& lines) {
  EventStreamEvents reader;
  Events out;
  for (const QByteArray& line : lines)
    if (reader.takeLine(line))
      out.append({reader.name().toByteArray(), reader.data().toByteArray()});
  return out;
}

}  // namespace

TEST(EventStreamEvents, FieldRules) {
  struct Case {
    const char* name;
    QList<QByteArray> lines;
    Events events;
  };
  const Case cases[] = {
      {"one space after the colon is dropped, no space or two are fine",
       {"data: a", "", "data:b", "", "data:  c", ""},
       {{"", "a"}, {"", "b"}, {"", " c"}}},
      {"data lines are joined with a line feed",
       {"event: x", "data: {\"a\":", "data: 1}", ""},
       {{"x", "{\"a\":\n1}"}}},
      {"a bare field name is that field with an empty value", {"data", "data", ""}, {{"", "\n"}}},
      {"an empty data value dispatches an event with empty data", {"data:", ""}, {{"", ""}}},
      {"comments and unknown, id and retry fields are ignored",
       {": hello", "id: 7", "retry: 10", "foo: bar", "data: a", ":", "data: b", ""},
       {{"", "a\nb"}}},
      {"a blank line without data dispatches nothing and forgets the name",
       {"event: ping", "", "", "data: a", ""},
       {{"", "a"}}},
      {"the name lasts for one event only; the last event line wins",
       {"event: one", "event: two", "data: a", "", "data: b", ""},
       {{"two", "a"}, {"", "b"}}},
      {"only the first colon splits; the field name is exact",
       {"data: a: b", "", "Data: x", "data : y", "", "event:e:f", "data: z", ""},
       {{"", "a: b"}, {"e:f", "z"}}},
      {"a byte order mark before the first line is ignored, later ones are not",
       {"\xEF\xBB\xBF"
        "data: a",
        "",
        "\xEF\xBB\xBF"
        "data: b",
        ""},
       {{"", "a"}}},
      {"an event still open at the end is never dispatched",
       {"data: a", "", "event: last", "data: b"},
       {{"", "a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(eventsOf(c.lines), c.events);
  }
}
