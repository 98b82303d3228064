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
// Two tool calls whose input holds 🎬 split between two input pieces: once as
// an escape of the event's own JSON (half a surrogate pair per piece), once
// as an escape inside the tool's JSON text.
QByteArray splitSurrogateToolReply();
// "message_delta" usage revising every count (input 12, output 20, cache
// read 3000, cache write 40), then a second one with output 21 and nulls.
QByteArray revisedUsageReply();
// The event-stream field rules: data spread over two lines, "data:" without
// the space, comments, "id" and "retry" fields, an event without a name, an
// event without data and one whose data is empty.
QByteArray fieldRulesReply();
// A thinking block signed but with its text omitted, an unsigned one, and a
// tool call; stop reason "tool_use".
QByteArray signedEmptyThinkingReply();
// Deltas sent to blocks of another kind, and a gap in the block indexes.
QByteArray mismatchedDeltasReply();

struct Fixture {
  const char* name;
  QByteArray stream;
};
QList<Fixture> all();

}  // namespace StreamFixtures
