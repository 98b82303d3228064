// Event-stream lines and reply assembly: the body in one piece, one byte at
// a time and in pieces of varying size must give the same lines and, fed to
// the assembler the way the model client feeds it, the same reply.

#include "Agent/Model/EventStreamLines.h"
#include "Agent/Model/StreamAssembler.h"
#include "fuzz/FuzzTargets.h"

#include <QByteArrayList>
#include <QStringList>

#include <functional>

namespace {

using Splitter = std::function<size_t()>;  // the size of the next piece

QByteArrayList lines(QByteArrayView body, const Splitter& nextSize) {
  EventStreamLines splitter;
  QByteArrayList out;
  auto onLine = [&](QByteArrayView line) {
    out.append(line.toByteArray());
    return true;
  };
  for (qsizetype at = 0; at < body.size();) {
    const qsizetype n = std::min<qsizetype>(qsizetype(nextSize()), body.size() - at);
    splitter.feed(body.sliced(at, n), onLine);
    at += n;
  }
  splitter.finish(onLine);
  return out;
}

struct Reply {
  AnthropicClient::StepResponse response;
  bool errorEvent = false;  // the feed stopped
  bool hasError = false;    // the assembler holds an error event
  QString errorType, errorMessage;
  QByteArray errorRaw;
  bool sawStop = false, delivered = false;
  QStringList texts, tools;

  bool operator==(const Reply&) const = default;
};

Reply assemble(QByteArrayView body, const Splitter& nextSize) {
  Reply r;
  StreamAssembler assembler(
      {[&](const QString& t) { r.texts.append(t); }, [&](const QString& t) { r.tools.append(t); }});
  EventStreamLines splitter;
  auto onLine = [&](QByteArrayView line) { return assembler.takeLine(line); };
  bool stopped = false;
  for (qsizetype at = 0; at < body.size() && !stopped;) {
    const qsizetype n = std::min<qsizetype>(qsizetype(nextSize()), body.size() - at);
    stopped = !splitter.feed(body.sliced(at, n), onLine);
    at += n;
  }
  if (!stopped) stopped = !splitter.finish(onLine);
  r.errorEvent = stopped;
  if (const auto& e = assembler.error()) {
    r.hasError = true;
    r.errorType = e->type;
    r.errorMessage = e->message;
    r.errorRaw = e->raw;
  }
  r.response = assembler.finish();
  r.sawStop = assembler.sawMessageStop();
  r.delivered = assembler.deliveredAnything();
  return r;
}

}  // namespace

int QorFuzz::eventStream(const uint8_t* data, size_t size) {
  const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
  const Splitter whole = [size] { return size; };
  const Splitter bytewise = [] { return size_t(1); };
  ChunkSizes sizes(data, size, 64);
  const Splitter varying = [&sizes] { return sizes.next(); };

  const QByteArrayList expectedLines = lines(body, whole);
  check(lines(body, bytewise) == expectedLines, "byte-at-a-time gives the same lines");
  check(lines(body, varying) == expectedLines, "varying pieces give the same lines");

  const Reply expected = assemble(body, whole);
  check(expected.errorEvent == expected.hasError, "the stream stops exactly at an error event");
  check(assemble(body, bytewise) == expected, "byte-at-a-time gives the same reply");
  check(assemble(body, varying) == expected, "varying pieces give the same reply");
  return 0;
}
