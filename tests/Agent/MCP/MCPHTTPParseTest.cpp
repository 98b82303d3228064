// The HTTP subset of the loopback endpoint: request parsing with its limits,
// response and event framing, and the Origin and Host rules.

#include "Agent/MCP/MCPHTTP.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using Kind = MCPHTTP::ParseOutcome::Kind;

MCPHTTP::ParseOutcome parse(const QByteArray& bytes) { return MCPHTTP::parse(bytes); }

QByteArray post(const QByteArray& length, const QByteArray& body = {}) {
  return "POST /mcp HTTP/1.1\r\nContent-Length: " + length + "\r\n\r\n" + body;
}

TEST(MCPHTTPParse, AGetWithoutBodyIsARequestOfTwentyOneBytes) {
  const MCPHTTP::ParseOutcome o = parse("GET /mcp HTTP/1.1\r\n\r\n");
  ASSERT_EQ(o.kind, Kind::request);
  EXPECT_EQ(o.consumed, 21);
  EXPECT_EQ(o.request.method, "GET");
  EXPECT_EQ(o.request.target, "/mcp");
  EXPECT_TRUE(o.request.body.isEmpty());
  EXPECT_TRUE(o.request.headers.isEmpty());

  EXPECT_EQ(parse("POST /mcp HTTP/1.1\r\n\r\n"),
            MCPHTTP::ParseOutcome::bad(411, "Length Required"));
  // A method in lower case is not POST: no length needed.
  EXPECT_EQ(parse("post /mcp HTTP/1.1\r\n\r\n").kind, Kind::request);
}

TEST(MCPHTTPParse, TheBodyIsExactlyTheDeclaredLength) {
  const QByteArray head = "POST /mcp HTTP/1.1\r\nContent-Length: 5";
  EXPECT_EQ(parse(post("5", "abc")), MCPHTTP::ParseOutcome::needMore());
  for (const QByteArray& sent : {QByteArray("abcde"), QByteArray("abcdefg")}) {
    SCOPED_TRACE(sent.toStdString());
    const MCPHTTP::ParseOutcome o = parse(post("5", sent));
    ASSERT_EQ(o.kind, Kind::request);
    EXPECT_EQ(o.request.body, "abcde");
    EXPECT_EQ(o.consumed, head.size() + 4 + 5);
  }
}

TEST(MCPHTTPParse, BodyLimitIsTenMebibytesAndRefusedBeforeTheBody) {
  EXPECT_EQ(parse(post("10485760")), MCPHTTP::ParseOutcome::needMore());
  const QByteArray full = post("10485760", QByteArray(10485760, 'x'));
  const MCPHTTP::ParseOutcome o = parse(full);
  ASSERT_EQ(o.kind, Kind::request);
  EXPECT_EQ(o.request.body.size(), 10485760);
  EXPECT_EQ(o.consumed, full.size());
  EXPECT_EQ(parse(post("10485761")), MCPHTTP::ParseOutcome::bad(413, "Payload Too Large"));
  EXPECT_EQ(parse(post("99999999999999999999")), MCPHTTP::ParseOutcome::bad(400, "Bad Request"));
}

TEST(MCPHTTPParse, ContentLengthMustBeADecimalInteger) {
  const MCPHTTP::ParseOutcome bad = MCPHTTP::ParseOutcome::bad(400, "Bad Request");
  for (const char* value : {"", "abc", "-1", "1.5", "1 2", "++1", "0x10", "\xd9\xa3"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(parse(post(value, "xxx")), bad);
  }
  // A plus sign and minus zero are decimal integers.
  EXPECT_EQ(parse(post("+3", "abc")).request.body, "abc");
  EXPECT_EQ(parse(post("-0")).kind, Kind::request);
  // Names are matched without case; a blank before the colon is part of it.
  EXPECT_EQ(parse("POST /mcp HTTP/1.1\r\nCONTENT-LENGTH: 2\r\n\r\nhi").request.body, "hi");
  EXPECT_EQ(parse("POST /mcp HTTP/1.1\r\nContent-Length : 2\r\n\r\nhi"),
            MCPHTTP::ParseOutcome::bad(411, "Length Required"));
}

TEST(MCPHTTPParse, AnyTransferEncodingIsRefused) {
  for (const char* value : {"chunked", "identity", "", "gzip, chunked"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(parse(QByteArray("POST /mcp HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: ") +
                    value + "\r\n\r\nhi"),
              MCPHTTP::ParseOutcome::bad(501, "chunked requests not supported"));
  }
}

TEST(MCPHTTPParse, TheHeadLimitAppliesOnlyWhileTheBlankLineIsMissing) {
  EXPECT_EQ(parse(QByteArray(32768, 'a')), MCPHTTP::ParseOutcome::needMore());
  EXPECT_EQ(parse(QByteArray(32769, 'a')),
            MCPHTTP::ParseOutcome::bad(431, "Request Header Fields Too Large"));
  // A long head whose blank line is there is read whatever its size.
  const QByteArray big = "GET /mcp HTTP/1.1\r\nX-Pad: " + QByteArray(40000, 'p') + "\r\n\r\n";
  EXPECT_EQ(parse(big).kind, Kind::request);
  // Bare line feeds never end a line, so they never complete a head.
  EXPECT_EQ(parse("GET /mcp HTTP/1.1\n\n"), MCPHTTP::ParseOutcome::needMore());
  EXPECT_EQ(parse("POST /mcp HTTP/1.1\nContent-Length: 0\n\n\n\n"),
            MCPHTTP::ParseOutcome::needMore());
}

TEST(MCPHTTPParse, RequestLineAndHeaderShapes) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int status;  // 0: a request
  };
  const Case cases[] = {
      {"two spaces between words", "GET  /mcp  HTTP/1.1\r\n\r\n", 0},
      {"HTTP/1.0", "GET /mcp HTTP/1.0\r\n\r\n", 0},
      {"no version", "GET /mcp\r\n\r\n", 400},
      {"version 2", "GET /mcp HTTP/2\r\n\r\n", 400},
      {"four words", "GET /mcp HTTP/1.1 extra\r\n\r\n", 400},
      {"tab is no separator", "GET\t/mcp HTTP/1.1\r\n\r\n", 400},
      {"header without colon", "GET /mcp HTTP/1.1\r\nHost\r\n\r\n", 400},
      {"empty request line", "\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MCPHTTP::ParseOutcome o = parse(c.bytes);
    if (c.status == 0)
      EXPECT_EQ(o.kind, Kind::request);
    else
      EXPECT_EQ(o, MCPHTTP::ParseOutcome::bad(c.status, "Bad Request"));
  }
  // Values trimmed of blanks at both ends, the later of two lines wins,
  // invalid UTF-8 becomes replacement characters.
  const MCPHTTP::ParseOutcome o =
      parse("GET /mcp?x=1 HTTP/1.1\r\nX-A: \t one two \t\r\nx-a: later\r\nX-B:\xff\r\n\r\n");
  ASSERT_EQ(o.kind, Kind::request);
  EXPECT_EQ(o.request.target, "/mcp?x=1");
  EXPECT_EQ(o.request.header("x-a"), "later");
  EXPECT_EQ(o.request.header("x-b"), QString(QChar(0xFFFD)));
  EXPECT_EQ(parse("GET / HTTP/1.1\r\nX-A: \t one two \t\r\n\r\n").request.header("x-a"), "one two");
}

TEST(MCPHTTPFraming, ResponsesAndEvents) {
  EXPECT_EQ(MCPHTTP::response(411, "Length Required", std::nullopt, {}),
            "HTTP/1.1 411 Length Required\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(MCPHTTP::response(405, "Method Not Allowed", "text/plain", "no",
                              {{"Allow", "POST"}, {"X-B", "2"}}),
            "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain\r\nContent-Length: "
            "2\r\nAllow: POST\r\nX-B: 2\r\nConnection: close\r\n\r\nno");
  EXPECT_EQ(MCPHTTP::sseEvent(QJsonObject{{"a", "line\nbreak"}}),
            "data: {\"a\":\"line\\nbreak\"}\n\n");
}

TEST(MCPHTTPOrigin, OnlyLocalOriginsMayCall) {
  struct Case {
    std::optional<QString> origin;
    bool allowed;
  };
  const Case cases[] = {
      {std::nullopt, true},
      {"", true},
      {"null", true},
      {"http://localhost", true},
      {"http://LocalHost:3000", true},
      {"https://localhost:8443", true},
      {"http://127.0.0.1", true},
      {"http://127.0.0.1:41720", true},
      {"http://[::1]", true},
      {"http://[::1]:5173", true},
      {"NULL", false},
      {"http://127.0.0.2", false},
      {"localhost", false},
      {"file://", false},
      {"http://evil.example", false},
      {"http://localhost.evil.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin.value_or("(none)").toStdString());
    EXPECT_EQ(MCPHTTP::originAllowed(c.origin), c.allowed);
  }
}

TEST(MCPHTTPHost, OnlyThisServersNamesWithItsPort) {
  struct Case {
    std::optional<QString> host;
    bool allowed;
  };
  const Case cases[] = {
      {std::nullopt, true},       {"127.0.0.1:41720", true},     {"localhost:41720", true},
      {"LOCALHOST:41720", true},  {"[::1]:41720", true},         {"127.0.0.1", false},
      {"127.0.0.1:41721", false}, {"evil.example:41720", false}, {"", false},
      {"::1:41720", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.value_or("(none)").toStdString());
    EXPECT_EQ(MCPHTTP::hostAllowed(c.host, 41720), c.allowed);
  }
}

}  // namespace
