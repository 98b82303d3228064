#pragma once
// Event streams of the Messages format, written event by event as the public
// streaming format sends them ("event:" and "data:" lines, a blank line after
// each event, "ping" anywhere), with LF line endings. Shared by the parser,
// client and agent tests.

#include <QByteArray>
#include <QList>

namespace StreamFixtures {

// One event: "event: <name>\ndata: <json>\n\n".
QByteArray event(const char* name, const QByteArray& json);

// Greeting text in two pieces, one with multibyte characters; end_turn.
QByteArray textReply();
// Thinking with signature, text, a tool call whose input arrives in three
// pieces, and a server tool call; stop reason "tool_use".
QByteArray toolReply();
// Text, then a tool call cut off mid-input by the output limit.
QByteArray cutToolReply();
// Some text, then an "error" event of the given type; the body then ends.
QByteArray errorReply(const char* errorType);
// Unknown event types and delta types between the known ones.
QByteArray unknownEventsReply();

struct Fixture {
  const char* name;
  QByteArray stream;
};
QList<Fixture> all();

}  // namespace StreamFixtures
