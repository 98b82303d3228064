#pragma once
// The fuzz targets' entry points. Each takes one input of any bytes and
// checks the properties its reader promises; the same functions run under
// libFuzzer (fuzz/LibFuzzerMain.cpp, built by scripts/fuzz.sh) and in the
// regular test suite, which replays the seed corpora and past findings
// (tests/Fuzz/FuzzReplayTest.cpp).
//
// A broken property calls QorFuzz::fail(), which each harness defines: the
// libFuzzer build aborts so the input is saved as a finding, the replay
// throws so the test reports the input. Crashes and undefined behaviour are
// caught only under the sanitizers of the libFuzzer build.

#include <cstddef>
#include <cstdint>

namespace QorFuzz {

using Entry = int (*)(const uint8_t* data, size_t size);

// ".qor" bytes: a document that loads saves, loads back equal and saves
// byte-identical.
int projectReader(const uint8_t* data, size_t size);
// An event-stream body: any chunking gives the same lines and the same reply.
int eventStream(const uint8_t* data, size_t size);
// A motion document's JSON: one that reads writes back, reads back equal and
// writes the same JSON again.
int motionReader(const uint8_t* data, size_t size);
// Bytes reaching the sign-in listener: the request's result text does not
// depend on how the bytes arrived, and a result text reads to a sane session.
int signInRequest(const uint8_t* data, size_t size);
// A JSON object read both as a stored session and as a token reply: any
// session either gives has a valid expiry in range and stores and reads back
// equal.
int accountRecords(const uint8_t* data, size_t size);
// ".cube" text: the table or the refusal does not depend on how the text
// arrived, and a table is in range, complete and finite.
int cubeReader(const uint8_t* data, size_t size);
// A conversation file: one that reads writes back, reads back equal and
// writes the same bytes again.
int conversationFile(const uint8_t* data, size_t size);
// Bytes reaching the loopback MCP endpoint: the first decided parse outcome
// of a piecewise arrival is the whole input's (but for a head refused as too
// large early), a request's bytes are exactly its head and declared body,
// and its body, Origin and Host go through their readers.
int mcpHttpRequest(const uint8_t* data, size_t size);
// A speech-to-text reply body, also read as a transcript cache file: a
// reply is refused with a reason or gives times that lie in a file, its
// cache form reads back equal, and the cuts its words decide are finite,
// moved no farther than asked and refined onto the peaks.
int speechReply(const uint8_t* data, size_t size);
// A Vavoz reply read as a workspace listing and as a search reply: reading
// does not depend on how the JSON was written, remembered drives read back
// equal, assets are video with sane numbers, and mount points stay right
// under a volume root.
int vavozReply(const uint8_t* data, size_t size);
// A footage notes file, also read as the indexer's record alone: one that
// reads writes back, reads back equal and writes the same bytes again.
int footageNotes(const uint8_t* data, size_t size);
// The indexing model's reply, as content blocks or bare text, read for a
// file of known and of unknown length: times finite and inside the file,
// lists and texts within their caps, words of their sets, and the
// completed record survives the notes file's round trip.
int indexReply(const uint8_t* data, size_t size);
// A tick's matte PNG in the matte store, and the same bytes as a folder's
// names and a mode's text: a matte reads as 8-bit grey or not at all,
// writes back, reads back equal and writes the same bytes again; listed
// ticks name their files; a series folder's name is one path component.
int matteFiles(const uint8_t* data, size_t size);
// A picture index sidecar (".kvix"): whole, empty or damaged; a whole one
// encodes back to what it read and scores to spans inside the file.
int visualIndexFile(const uint8_t* data, size_t size);
// An attached source's manifest beside a short vector file: the records
// loaded lie in the vector file, are whole and finite, search to spans
// inside their files, and written back by the store load again equal.
int sourceManifest(const uint8_t* data, size_t size);
// A tokenizer.json (then, after a NUL, phrases one a line): read or refused
// with its reason; every row has the length asked and begins as the
// longest row of its phrase does.
int tokenizer(const uint8_t* data, size_t size);
// A saved look's file: one that reads writes back as the store saves it,
// reads back equal and writes the same bytes again.
int savedLook(const uint8_t* data, size_t size);
// A JSON object read strictly as each measurement record (a reference and
// its parts, a fidelity report, a picture's, a recording's and a mix's
// measures): each one that reads writes back, reads back equal and writes
// the same bytes again.
int measurementRecords(const uint8_t* data, size_t size);
// The voice registry's catalogue and withdrawn list: entries round-trip in
// whole UTC seconds, a change keeps what was read (and first keeps a
// catalogue that did not read whole byte for byte), and a registry opened
// afresh reads the change back equal.
int voiceRegistry(const uint8_t* data, size_t size);
// A pixel record's JSON object, read as a tile, a trace, a node, an edge, a
// box and a colour: each one that reads writes back, reads back equal and
// writes the same JSON again.
int pixelRecords(const uint8_t* data, size_t size);
// A motion trace's or vision reading's JSON object read strictly as a
// trace, a track and a reading (each one that reads writes back, reads back
// equal and writes the same JSON again), and leniently as a model's reply
// (never fails; the reading survives the strict round trip, its texts stay
// inside the frame).
int studyRecords(const uint8_t* data, size_t size);
// A hosted sound studio's reply body, read as a 200 sound, a 200 JSON and a
// 500 JSON answer: kept only as a sound whose first samples decode, else
// refused with a short sentence free of markup.
int hostedSoundReply(const uint8_t* data, size_t size);
// A hosted video service's answer, read as a submission's (at several
// statuses) and as a status poll's: an id or a failure, never both, and
// every failure a short sentence free of markup.
int hostedVideoReply(const uint8_t* data, size_t size);
// A hosted mask route's answer, read as a refusal and as a result for a
// small proxy: a short plain sentence, or frames in order whose mattes show
// the subject exactly where the reading says.
int hostedMaskReply(const uint8_t* data, size_t size);

// Reports a broken property; never returns.
[[noreturn]] void fail(const char* property);

inline void check(bool holds, const char* property) {
  if (!holds) fail(property);
}

// Chunk sizes for splitting an input, derived from its bytes so that every
// input has its own reproducible split: 1..`maxChunk` bytes each.
class ChunkSizes {
 public:
  ChunkSizes(const uint8_t* data, size_t size, size_t maxChunk);
  size_t next();

 private:
  uint64_t state_;
  size_t maxChunk_;
};

}  // namespace QorFuzz
