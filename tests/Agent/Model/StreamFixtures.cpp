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

QList<Fixture> all() {
  return {{"text", textReply()},
          {"tool", toolReply()},
          {"cut tool", cutToolReply()},
          {"error", errorReply("overloaded_error")},
          {"unknown events", unknownEventsReply()}};
}

}  // namespace StreamFixtures
