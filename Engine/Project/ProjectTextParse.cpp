#include "Engine/Project/ProjectTextParse.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1StringView>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <optional>
#include <vector>

namespace ProjectTextParse {

namespace {

// The record lists cut into runs, as their keys stand in the text.
constexpr std::array<QLatin1StringView, 4> kListKeys{
    QLatin1StringView("audio"), QLatin1StringView("clips"), QLatin1StringView("markers"),
    QLatin1StringView("motions")};

// Far below the parser's nesting limit (1024), so that an element nests no
// deeper than it may inside the whole document.
constexpr int kMaxDepth = 512;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Span {
  qsizetype begin = 0;
  qsizetype end = 0;  // one past the last byte
};

struct List {
  QLatin1StringView key;
  Span interior;               // between the brackets
  std::vector<Span> elements;  // in order, each one value
};

// Finds the record lists of a project text and the byte span of each of
// their elements. It only skips values (strings, brackets, plain scalars);
// checking them is left to the parser, which reads every byte in the end.
class Scanner {
 public:
  explicit Scanner(const QByteArray& text) : s_(text.constData()), n_(text.size()) {}

  // The lists of {"state": {...}, ...}; nullopt when the text is not of
  // that plain shape.
  std::optional<std::vector<List>> lists() {
    std::vector<List> found;
    skipSpace();
    if (!take('{')) return std::nullopt;
    bool sawState = false;
    const bool ok = members([&](QLatin1StringView key) {
      if (key != QLatin1StringView("state")) return value();
      if (sawState) return false;  // the parser keeps one of the two
      sawState = true;
      return peek('{') ? stateMembers(found) : value();
    });
    if (!ok) return std::nullopt;
    return found;
  }

 private:
  bool stateMembers(std::vector<List>& found) {
    ++i_;  // '{'
    std::array<bool, kListKeys.size()> seen{};
    return members([&](QLatin1StringView key) {
      const auto it = std::find(kListKeys.begin(), kListKeys.end(), key);
      if (it == kListKeys.end()) return value();
      bool& once = seen[size_t(it - kListKeys.begin())];
      if (once) return false;
      once = true;
      if (!peek('[')) return value();
      List list{*it, {}, {}};
      if (!elements(list)) return false;
      found.push_back(std::move(list));
      return true;
    });
  }

  // The members of an object whose '{' was taken, each value read by
  // `member(key)`. Keys written with an escape are refused: the parser
  // would read them as another key than their bytes.
  template <class Member>
  bool members(const Member& member) {
    skipSpace();
    if (take('}')) return true;
    while (true) {
      Span key;
      bool escaped = false;
      if (!peek('"') || !string(&key, &escaped) || escaped) return false;
      skipSpace();
      if (!take(':')) return false;
      skipSpace();
      if (!member(QLatin1StringView(s_ + key.begin, key.end - key.begin))) return false;
      skipSpace();
      if (take('}')) return true;
      if (!take(',')) return false;
      skipSpace();
    }
  }

  bool elements(List& list) {
    ++i_;  // '['
    list.interior.begin = i_;
    skipSpace();
    if (peek(']')) {
      list.interior.end = i_++;
      return true;
    }
    while (true) {
      const qsizetype begin = i_;
      if (!value()) return false;
      list.elements.push_back({begin, i_});
      skipSpace();
      if (peek(']')) {
        list.interior.end = i_++;
        return true;
      }
      if (!take(',')) return false;
      skipSpace();
    }
  }

  // Skips one value; false when the text ends inside it or it nests too
  // deep.
  bool value() {
    if (i_ >= n_) return false;
    const char first = s_[i_];
    if (first == '"') {
      Span skipped;
      bool escaped = false;
      return string(&skipped, &escaped);
    }
    if (first == '{' || first == '[') {
      int depth = 0;
      while (i_ < n_) {
        const char c = s_[i_];
        if (c == '"') {
          Span skipped;
          bool escaped = false;
          if (!string(&skipped, &escaped)) return false;
          continue;
        }
        if (c == '{' || c == '[') {
          if (++depth > kMaxDepth) return false;
        } else if (c == '}' || c == ']') {
          if (--depth == 0) {
            ++i_;
            return true;
          }
        }
        ++i_;
      }
      return false;
    }
    const qsizetype begin = i_;
    while (i_ < n_ && !isSpace(s_[i_]) && s_[i_] != ',' && s_[i_] != ']' && s_[i_] != '}') ++i_;
    return i_ > begin;
  }

  // A string from its opening quote: `inside` gets the bytes between the
  // quotes; false when it does not end.
  bool string(Span* inside, bool* escaped) {
    inside->begin = ++i_;
    while (i_ < n_) {
      const char c = s_[i_];
      if (c == '"') {
        inside->end = i_++;
        return true;
      }
      if (c == '\\') {
        *escaped = true;
        i_ += 2;
        continue;
      }
      ++i_;
    }
    return false;
  }

  void skipSpace() {
    while (i_ < n_ && isSpace(s_[i_])) ++i_;
  }
  bool peek(char c) const { return i_ < n_ && s_[i_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++i_;
    return true;
  }

  const char* s_;
  qsizetype n_;
  qsizetype i_ = 0;
};

// One piece to parse: the text without the lists' elements, or a run of
// one list's elements.
struct Task {
  QByteArray text;
  qsizetype list = -1;  // index into the lists; -1 for the rest
  QJsonDocument parsed;
  QJsonParseError error{};
};

QByteArray restOf(const QByteArray& text, const std::vector<List>& lists) {
  QByteArray rest;
  qsizetype from = 0;
  for (const List& list : lists) {
    rest.append(text.constData() + from, list.interior.begin - from);
    from = list.interior.end;
  }
  rest.append(text.constData() + from, text.size() - from);
  return rest;
}

QByteArray runText(const QByteArray& text, const Span& first, const Span& last) {
  QByteArray run;
  run.reserve(last.end - first.begin + 2);
  run.append('[');
  run.append(text.constData() + first.begin, last.end - first.begin);
  run.append(']');
  return run;
}

// The tasks: the rest first, then each list's runs in order, the runs of
// all lists about `bytesPerRun` long.
std::vector<Task> tasksOf(const QByteArray& text, const std::vector<List>& lists,
                          qsizetype bytesPerRun) {
  std::vector<Task> tasks;
  tasks.push_back({restOf(text, lists), -1, {}, {}});
  for (size_t l = 0; l < lists.size(); ++l) {
    const List& list = lists[l];
    const auto n = qsizetype(list.elements.size());
    if (n == 0) continue;
    const qsizetype bytes = list.interior.end - list.interior.begin;
    const qsizetype runs = std::clamp<qsizetype>(bytes / bytesPerRun, 1, n);
    for (qsizetype run = 0; run < runs; ++run) {
      const qsizetype from = n * run / runs;
      const qsizetype to = n * (run + 1) / runs;
      tasks.push_back({runText(text, list.elements[size_t(from)], list.elements[size_t(to - 1)]),
                       qsizetype(l),
                       {},
                       {}});
    }
  }
  return tasks;
}

void runAll(std::vector<Task>& tasks, int threads) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t k = next++; k < tasks.size(); k = next++) {
      tasks[k].parsed = QJsonDocument::fromJson(tasks[k].text, &tasks[k].error);
      tasks[k].text = QByteArray();  // the copy is no longer needed
    }
  };
  std::vector<std::future<void>> others;
  const size_t helpers = std::min(tasks.size(), size_t(threads)) - 1;
  for (size_t t = 0; t < helpers; ++t) others.push_back(std::async(std::launch::async, work));
  work();
  for (auto& other : others) other.get();
}

// The whole document from the parsed pieces: each list's runs joined in
// order under its key in "state".
QJsonDocument assemble(std::vector<Task>& tasks, const std::vector<List>& lists) {
  QJsonObject root = tasks.front().parsed.object();
  QJsonObject state = root.value(QLatin1StringView("state")).toObject();
  for (size_t l = 0; l < lists.size(); ++l) {
    if (lists[l].elements.empty()) continue;
    QJsonArray joined;
    for (Task& task : tasks) {
      if (task.list != qsizetype(l)) continue;
      const QJsonArray run = task.parsed.array();
      for (qsizetype i = 0; i < run.size(); ++i) joined.append(run.at(i));
      task.parsed = QJsonDocument();
    }
    state.insert(lists[l].key, joined);
  }
  root.insert(QLatin1StringView("state"), state);
  return QJsonDocument(root);
}

}  // namespace

QJsonDocument parse(const QByteArray& text, QJsonParseError* error, int threads,
                    qsizetype minRunBytes) {
  const auto whole = [&] { return QJsonDocument::fromJson(text, error); };
  if (threads < 2 || text.size() < 2 * minRunBytes) return whole();
  const std::optional<std::vector<List>> lists = Scanner(text).lists();
  if (!lists) return whole();
  qsizetype listBytes = 0;
  for (const List& list : *lists) listBytes += list.interior.end - list.interior.begin;
  const qsizetype runs = std::min<qsizetype>(threads, listBytes / minRunBytes);
  if (runs < 2) return whole();

  std::vector<Task> tasks = tasksOf(text, *lists, listBytes / runs);
  runAll(tasks, threads);
  for (const Task& task : tasks)
    if (task.error.error != QJsonParseError::NoError) return whole();  // names the offset
  if (error) {  // as the parser reports a success
    error->offset = 0;
    error->error = QJsonParseError::NoError;
  }
  return assemble(tasks, *lists);
}

}  // namespace ProjectTextParse
