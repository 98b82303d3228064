// Loopback MCP requests: the server parses its whole buffer after every read
// and acts on the first outcome that is not "need more", so that outcome
// must be the one the whole input gives, except for a head refused as too
// large before its blank line arrived. A request's body then goes through
// the JSON-RPC reader, and its Origin and Host through their rules.

#include "Agent/MCP/MCPHTTP.h"
#include "Agent/MCP/MCPRPC.h"
#include "fuzz/FuzzTargets.h"

namespace {

using Kind = MCPHTTP::ParseOutcome::Kind;

MCPHTTP::ParseOutcome firstDecided(const QByteArray& input, QorFuzz::ChunkSizes& sizes) {
  QByteArray buffer;
  for (qsizetype at = 0; at < input.size();) {
    const qsizetype n = std::min<qsizetype>(qsizetype(sizes.next()), input.size() - at);
    buffer.append(input.constData() + at, n);
    at += n;
    MCPHTTP::ParseOutcome o = MCPHTTP::parse(buffer);
    if (o.kind != Kind::needMore) return o;
  }
  return MCPHTTP::ParseOutcome::needMore();
}

void checkRequest(const QByteArray& input, const MCPHTTP::ParseOutcome& o) {
  QorFuzz::check(o.consumed <= input.size(), "a request consumes no more than it was given");
  QorFuzz::check(o.request.body.size() <= MCPHTTP::kMaxBodyBytes, "a body is within its limit");
  QorFuzz::check(
      input.mid(o.consumed - o.request.body.size(), o.request.body.size()) == o.request.body,
      "the body is the bytes just before the end of the request");
  QorFuzz::check(MCPHTTP::parse(input.left(o.consumed)) == o,
                 "bytes after the request change nothing");
  const MCPRPC::Inbound message = MCPRPC::decode(o.request.body);
  if (message.kind == MCPRPC::Inbound::Kind::invalid)
    QorFuzz::check(message.code == -32700 || message.code == -32600,
                   "a refused message carries a decoding code");
  const MCPRPC::Decoded batch = MCPRPC::decodeMessage(o.request.body, true);
  QorFuzz::check(!batch.isBatch || !batch.members.isEmpty(), "a batch has members");
  QorFuzz::check(
      batch.isBatch || batch.single == message || message.message == u"batching not supported",
      "a single message decodes alike with batches allowed");
  MCPHTTP::originAllowed(o.request.header(QStringLiteral("origin")));
  MCPHTTP::hostAllowed(o.request.header(QStringLiteral("host")), 41720);
}

}  // namespace

int QorFuzz::mcpHttpRequest(const uint8_t* data, size_t size) {
  const QByteArray input =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const MCPHTTP::ParseOutcome whole = MCPHTTP::parse(input);
  if (whole.kind == Kind::request) checkRequest(input, whole);
  if (whole.kind == Kind::bad)
    check(whole.status >= 400 && whole.status < 600 && !whole.reason.isEmpty(),
          "a refusal has an error status and a reason");
  ChunkSizes sizes(data, size, 4096);
  const MCPHTTP::ParseOutcome arrived = firstDecided(input, sizes);
  if (!(arrived.kind == Kind::bad && arrived.status == 431))
    check(arrived == whole, "the outcome does not depend on how the request arrived");
  return 0;
}
