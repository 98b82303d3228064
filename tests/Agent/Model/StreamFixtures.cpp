#include "Agent/Model/StreamFixtures.h"

namespace StreamFixtures {

namespace {

QByteArray messageStart(int inputTokens, int cacheRead = 0, int cacheWrite = 0) {
  return event(
      "message_start",
      R"({"type":"message_start","message":{"id":"msg_01","type":"message","role":"assistant",)"
      R"("content":[],"model":"claude-sonnet-5","stop_reason":null,"stop_sequence":null,)"
      R"("usage":{"input_tokens":)" +
          QByteArray::number(inputTokens) + R"(,"cache_read_input_tokens":)" +
          QByteArray::number(cacheRead) + R"(,"cache_creation_input_tokens":)" +
          QByteArray::number(cacheWrite) + R"(,"output_tokens":1}}})");
}

QByteArray ping() { return event("ping", R"({"type": "ping"})"); }

QByteArray blockStop(int index) {
  return event("content_block_stop",
               R"({"type":"content_block_stop","index":)" + QByteArray::number(index) + "}");
}

QByteArray messageEnd(const char* stopReason, int outputTokens) {
  return event("message_delta", R"({"type":"message_delta","delta":{"stop_reason":")" +
                                    QByteArray(stopReason) +
                                    R"(","stop_sequence":null},"usage":{"output_tokens":)" +
                                    QByteArray::number(outputTokens) + "}}") +
         event("message_stop", R"({"type":"message_stop"})");
}

QByteArray textDelta(int index, const QByteArray& text) {
  return event("content_block_delta",
               R"({"type":"content_block_delta","index":)" + QByteArray::number(index) +
                   R"(,"delta":{"type":"text_delta","text":")" + text + R"("}})");
}

}  // namespace

QByteArray event(const char* name, const QByteArray& json) {
  return "event: " + QByteArray(name) + "\ndata: " + json + "\n\n";
}

QByteArray textReply() {
  return messageStart(25, 100, 7) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
         ping() + textDelta(0, "Hello") +
         textDelta(0, " caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac") + blockStop(0) +
         messageEnd("end_turn", 15);
}

QByteArray toolReply() {
  return messageStart(40) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":"","signature":""}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"The cut "}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"goes at 3 s."}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"EqQBCgIYAh"}})") +
         blockStop(0) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":1,"content_block":{"type":"text","text":""}})") +
         textDelta(1, "Splitting now.") + blockStop(1) + ping() +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"toolu_01","name":"split_clip","input":{}}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":""}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"{\"clip_id\": \"c1\", "}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"\"at_seconds\": 3.5}"}})") +
         blockStop(2) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":3,"content_block":{"type":"server_tool_use","id":"srvtoolu_01","name":"web_search","input":{}}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":3,"delta":{"type":"input_json_delta","partial_json":"{\"query\": \"j cut\"}"}})") +
         blockStop(3) + messageEnd("tool_use", 88);
}

QByteArray cutToolReply() {
  return messageStart(12) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
         textDelta(0, "Adding the title.") + blockStop(0) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"toolu_cut","name":"add_text","input":{}}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"text\": \"Chapter"}})") +
         blockStop(1) + messageEnd("max_tokens", 32000);
}

QByteArray errorReply(const char* errorType) {
  return messageStart(9) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
         textDelta(0, "Half a thou") +
         event("error", R"({"type":"error","error":{"type":")" + QByteArray(errorType) +
                            R"(","message":"Overloaded"}})");
}

QByteArray unknownEventsReply() {
  return messageStart(5) + event("future_event", R"({"type":"future_event","index":0})") +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":0,"delta":{"type":"citations_delta","citation":{}}})") +
         textDelta(0, "Done.") + ": a comment line\n\n" + blockStop(0) + messageEnd("end_turn", 3);
}

QByteArray splitSurrogateToolReply() {
  return messageStart(30) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"toolu_a","name":"add_text","input":{}}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{\"text\": \"Take \ud83c"}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"\udfac one\"}"}})") +
         blockStop(0) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"toolu_b","name":"add_text","input":{}}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"text\": \"Take \\ud83c"}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"\\udfac two\"}"}})") +
         blockStop(1) + messageEnd("tool_use", 44);
}

QByteArray revisedUsageReply() {
  return messageStart(10) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
         textDelta(0, "Counted.") + blockStop(0) +
         event("message_delta",
               R"({"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},)"
               R"("usage":{"input_tokens":12,"cache_read_input_tokens":3000,)"
               R"("cache_creation_input_tokens":40,"output_tokens":20}})") +
         event("message_delta",
               R"({"type":"message_delta","delta":{},"usage":{"input_tokens":null,)"
               R"("cache_read_input_tokens":null,"output_tokens":21}})") +
         event("message_stop", R"({"type":"message_stop"})");
}

QByteArray fieldRulesReply() {
  return messageStart(8) +
         // Data over two lines; the line feed that joins them is JSON white space.
         "event: content_block_start\n"
         "data: {\"type\":\"content_block_start\",\"index\":0,\n"
         "data: \"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
         // No space after the colons, an id and a retry field, no event name.
         "id:41\nretry:5000\n"
         "data:{\"type\":\"content_block_delta\",\"index\":0,"
         "\"delta\":{\"type\":\"text_delta\",\"text\":\"One, \"}}\n\n"
         // A comment inside an event, and a name without data: nothing dispatched.
         ": keep-alive\n"
         "event: ping\n\n"
         // A data field without a value, then an empty one: empty data, skipped.
         "data\n\n"
         "data:\n\n"
         // Three data lines, the middle one a bare field name (an empty line of data).
         "event: content_block_delta\n"
         "data: {\"type\":\"content_block_delta\",\"index\":0,\n"
         "data\n"
         "data:  \"delta\":{\"type\":\"text_delta\",\"text\":\"two.\"}}\n\n" +
         blockStop(0) + messageEnd("end_turn", 6);
}

QByteArray signedEmptyThinkingReply() {
  return messageStart(50) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":"","signature":""}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"EuYBCkQYAiJA"}})") +
         blockStop(0) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":1,"content_block":{"type":"thinking","thinking":""}})") +
         event(
             "content_block_delta",
             R"({"type":"content_block_delta","index":1,"delta":{"type":"thinking_delta","thinking":"unsigned"}})") +
         blockStop(1) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"toolu_t","name":"undo","input":{}}})") +
         blockStop(2) + messageEnd("tool_use", 30);
}

QByteArray mismatchedDeltasReply() {
  auto delta = [](int index, const QByteArray& body) {
    return event("content_block_delta", R"({"type":"content_block_delta","index":)" +
                                            QByteArray::number(index) + R"(,"delta":)" + body +
                                            "}");
  };
  return messageStart(5) +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"toolu_m","name":"split_clip","input":{}}})") +
         textDelta(0, "Kept.") + delta(0, R"({"type":"input_json_delta","partial_json":"{}"})") +
         delta(0, R"({"type":"thinking_delta","thinking":"no"})") +
         delta(1, R"({"type":"input_json_delta","partial_json":"{\"at\": 2}"})") +
         delta(1, R"({"type":"text_delta","text":"lost"})") +
         delta(1, R"({"type":"signature_delta","signature":"no"})") +
         // Index 2 is never started; the delta sent there changes nothing.
         event(
             "content_block_start",
             R"({"type":"content_block_start","index":3,"content_block":{"type":"text","text":"After the gap."}})") +
         delta(2, R"({"type":"text_delta","text":"nowhere"})") +
         delta(2, R"({"type":"signature_delta","signature":"s"})") + blockStop(0) + blockStop(1) +
         blockStop(3) + messageEnd("tool_use", 9);
}

QList<Fixture> all() {
  return {{"text", textReply()},
          {"tool", toolReply()},
          {"cut tool", cutToolReply()},
          {"error", errorReply("overloaded_error")},
          {"unknown events", unknownEventsReply()},
          {"split surrogate pair in tool input", splitSurrogateToolReply()},
          {"revised usage", revisedUsageReply()},
          {"field rules", fieldRulesReply()},
          {"signed thinking without text", signedEmptyThinkingReply()},
          {"deltas of the wrong kind and an index gap", mismatchedDeltasReply()}};
}

}  // namespace StreamFixtures
