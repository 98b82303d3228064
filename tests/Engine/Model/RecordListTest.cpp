#include "Engine/Model/Marker.h"
#include "Engine/Model/RecordList.h"
#include "Engine/Model/VideoClip.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <functional>
#include <optional>
#include <vector>

namespace {

Marker marker(int n, const QUuid& id = QUuid::createUuid()) {
  return Marker{id, double(n), QStringLiteral("m%1").arg(n)};
}

// The first position of `id` by a plain scan: what indexOfId must answer.
qsizetype scanFor(const RecordList<Marker>& list, const QUuid& id) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list.at(i).id == id) return i;
  return -1;
}

void expectLookupsMatchScan(const RecordList<Marker>& list, const QList<QUuid>& ids) {
  for (const QUuid& id : ids)
    EXPECT_EQ(list.indexOfId(id), scanFor(list, id)) << id.toString().toStdString();
}

TEST(RecordList, AWriteCopiesOnlyTheRecordWritten) {
  RecordList<Marker> original;
  for (int i = 0; i < 6; ++i) original.append(marker(i));
  RecordList<Marker> copy = original;
  EXPECT_TRUE(copy.isSharedWith(original));

  copy[3].name = QStringLiteral("changed");
  EXPECT_FALSE(copy.isSharedWith(original));
  for (qsizetype i = 0; i < 6; ++i) EXPECT_EQ(copy.sharesRecord(i, original, i), i != 3) << i;
  EXPECT_EQ(original.at(3).name, QStringLiteral("m3"));
  EXPECT_EQ(copy.at(3).name, QStringLiteral("changed"));

  // A second write to the same record of the copy copies nothing more.
  const Marker* written = &copy.at(3);
  copy[3].time = 99;
  EXPECT_EQ(&copy.at(3), written);
  EXPECT_EQ(original.at(3).time, 3);
}

TEST(RecordList, ReadsOfANonConstListCopyNothing) {
  RecordList<Marker> original{marker(0), marker(1)};
  RecordList<Marker> copy = original;
  double sum = 0;
  for (const Marker& m : copy) sum += m.time;
  sum += copy.at(1).time + copy.first().time + copy.last().time;
  EXPECT_EQ(sum, 3);
  EXPECT_TRUE(copy.isSharedWith(original));
}

TEST(RecordList, ComparesWithListsAndConvertsToThem) {
  const Marker a = marker(0), b = marker(1);
  const RecordList<Marker> list{a, b};
  EXPECT_EQ(list, (QList<Marker>{a, b}));
  EXPECT_FALSE(list == (QList<Marker>{b, a}));
  EXPECT_EQ(QList<Marker>(list), (QList<Marker>{a, b}));
  RecordList<Marker> other = QList<Marker>{a, b};
  EXPECT_EQ(other, list);
  other[0].time = 5;
  EXPECT_FALSE(other == list);
}

// Each case changes a list of six markers whose ids were all looked up
// first (so the index exists), and then every id ever used must be found
// where a scan finds it, duplicates answering their first position.
TEST(RecordList, IdLookupFollowsEveryChange) {
  struct Case {
    const char* name;
    std::function<void(RecordList<Marker>&, QList<QUuid>& ids)> change;
  };
  const QUuid fresh = QUuid::createUuid();
  const std::vector<Case> cases{
      {"append",
       [](RecordList<Marker>& l, QList<QUuid>& ids) {
         l.append(marker(9));
         ids.append(l.last().id);
       }},
      {"append a duplicate of an earlier id",
       [](RecordList<Marker>& l, QList<QUuid>&) { l.append(marker(9, l.at(2).id)); }},
      {"insert at the front",
       [](RecordList<Marker>& l, QList<QUuid>& ids) {
         l.insert(0, marker(9));
         ids.append(l.first().id);
       }},
      {"remove at", [](RecordList<Marker>& l, QList<QUuid>&) { l.removeAt(1); }},
      {"remove if", [](RecordList<Marker>& l,
                       QList<QUuid>&) { l.removeIf([](const Marker& m) { return m.time < 3; }); }},
      {"id written to a new one",
       [&](RecordList<Marker>& l, QList<QUuid>& ids) {
         l[4].id = fresh;
         ids.append(fresh);
       }},
      {"id written to an earlier record's",
       [](RecordList<Marker>& l, QList<QUuid>&) { l[5].id = l.at(1).id; }},
      {"id written to a later record's",
       [](RecordList<Marker>& l, QList<QUuid>&) { l[0].id = l.at(4).id; }},
      {"ids of two records swapped",
       [](RecordList<Marker>& l, QList<QUuid>&) {
         const QUuid a = l.at(1).id;
         l[1].id = l.at(3).id;
         l[3].id = a;
       }},
      {"other fields written",
       [](RecordList<Marker>& l, QList<QUuid>&) {
         for (qsizetype i = 0; i < l.size(); ++i) l[i].time += 1;
       }},
      {"assigned from a plain list",
       [](RecordList<Marker>& l, QList<QUuid>& ids) {
         l = QList<Marker>{marker(7), marker(8)};
         ids.append(l.at(0).id);
         ids.append(l.at(1).id);
       }},
      {"cleared", [](RecordList<Marker>& l, QList<QUuid>&) { l.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordList<Marker> list;
    QList<QUuid> ids;
    for (int i = 0; i < 6; ++i) {
      list.append(marker(i));
      ids.append(list.last().id);
    }
    expectLookupsMatchScan(list, ids);
    const RecordList<Marker> before = list;
    c.change(list, ids);
    expectLookupsMatchScan(list, ids);
    expectLookupsMatchScan(before, ids);  // the copy's answers did not move
    EXPECT_EQ(before.size(), 6);
  }
}

// Random changes of one list and its copies, lookups in between, checked
// against a scan after every step.
TEST(RecordList, IdLookupAgreesWithAScanThroughRandomEdits) {
  QRandomGenerator random(12);
  QList<QUuid> ids;
  for (int i = 0; i < 12; ++i) ids.append(QUuid::createUuid());
  const auto anyID = [&] { return ids.at(random.bounded(int(ids.size()))); };
  RecordList<Marker> list;
  QList<RecordList<Marker>> kept;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const int op = random.bounded(8);
    const qsizetype n = list.size();
    if (op == 0 || n == 0) {
      list.append(marker(step, anyID()));
    } else if (op == 1) {
      list.insert(random.bounded(int(n) + 1), marker(step, anyID()));
    } else if (op == 2) {
      list.removeAt(random.bounded(int(n)));
    } else if (op == 3) {
      list[random.bounded(int(n))].id = anyID();
    } else if (op == 4) {
      list[random.bounded(int(n))].time = step;
    } else if (op == 5) {
      kept.append(list);
      if (kept.size() > 5) kept.removeFirst();
    } else if (op == 6 && !kept.isEmpty()) {
      list = kept.at(random.bounded(int(kept.size())));
    } else {
      const QUuid id = anyID();
      ASSERT_EQ(list.indexOfId(id), scanFor(list, id));
    }
    if (step % 7 == 0) {
      expectLookupsMatchScan(list, ids);
      for (const RecordList<Marker>& k : kept) expectLookupsMatchScan(k, ids);
    }
  }
}

// The index is kept through inserts and removals by moving its positions in
// place while no id repeats: random structural changes with fresh ids, a
// rare repeated one, writes and copies in between, checked against a scan.
TEST(RecordList, IdLookupFollowsStructuralChangesOfDistinctIds) {
  QRandomGenerator random(31);
  QList<QUuid> ids;
  const auto freshID = [&] {
    ids.append(QUuid::createUuid());
    return ids.last();
  };
  RecordList<Marker> list;
  for (int i = 0; i < 40; ++i) list.append(marker(i, freshID()));
  QList<RecordList<Marker>> kept;
  QList<QList<Marker>> keptValues;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    ASSERT_GE(list.indexOfId(ids.at(random.bounded(int(ids.size())))), -1);  // keeps an index
    const qsizetype n = list.size();
    const int op = random.bounded(10);
    if (op <= 1 || n < 4) {
      list.insert(random.bounded(int(n) + 1), marker(step, freshID()));
    } else if (op == 2) {
      list.append(marker(step, freshID()));
    } else if (op <= 4) {
      list.removeAt(random.bounded(int(n)));
    } else if (op == 5) {
      const int mod = 3 + random.bounded(5);
      list.removeIf([&](const Marker& m) { return int(m.time) % mod == 0; });
    } else if (op == 6) {
      list[random.bounded(int(n))].time = step;
    } else if (op == 7 && random.bounded(20) == 0) {  // now and then a repeated id
      list.insert(random.bounded(int(n) + 1), marker(step, list.at(random.bounded(int(n))).id));
    } else if (op == 8 && random.bounded(10) == 0) {
      list[random.bounded(int(n))].id = freshID();
    } else {
      kept.append(list);
      keptValues.append(list);
      if (kept.size() > 4) kept.removeFirst(), keptValues.removeFirst();
    }
    if (step % 5 == 0) {
      expectLookupsMatchScan(list, ids);
      for (qsizetype k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(kept.at(k), keptValues.at(k));  // copies never change
        expectLookupsMatchScan(kept.at(k), ids);
      }
    }
  }
}

// Scattered records (every few, the first and the last) come out of a list
// whose pointer list is shared or not, with an index at hand: the rest keep
// their order, the other copy keeps everything, and lookups answer as a scan.
TEST(RecordList, RemovingScatteredRecordsKeepsTheRestInOrder) {
  for (const int every : {2, 3, 7, 50}) {
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(every * 10 + int(shared));
      RecordList<Marker> list;
      QList<Marker> model;
      QList<QUuid> ids;
      for (int i = 0; i < 50; ++i) {
        list.append(marker(i));
        model.append(list.last());
        ids.append(list.last().id);
      }
      list.indexOfId(ids.first());
      const RecordList<Marker> copy = shared ? list : RecordList<Marker>{};
      const auto gone = [&](const Marker& m) { return int(m.time) % every == 0 || m.time == 49; };
      EXPECT_EQ(list.removeIf(gone), model.removeIf(gone));
      EXPECT_EQ(list, model);
      expectLookupsMatchScan(list, ids);
      if (shared) EXPECT_EQ(copy.size(), 50);
    }
  }
}

// removeIds takes out exactly what removeIf with the same test does, with
// the index at hand or not, through long runs of changes (the index log
// outgrowing its bound), and with repeated ids.
TEST(RecordList, RemoveIdsMatchesRemoveIf) {
  QRandomGenerator random(57);
  int throughIndex = 0;  // rounds where positionsOfIds answered
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    QList<QUuid> ids;
    RecordList<Marker> list;
    const int n = 1 + random.bounded(80);
    for (int i = 0; i < n; ++i) {
      // A repeated id in some rounds.
      const bool repeat = round % 5 == 0 && !ids.isEmpty() && random.bounded(6) == 0;
      ids.append(repeat ? ids.at(random.bounded(int(ids.size()))) : QUuid::createUuid());
      list.append(marker(i, ids.last()));
    }
    if (round % 3 != 0) list.indexOfId(ids.first());  // an index at hand
    // Changes that lengthen the index log before the removal.
    const int changes = random.bounded(60);
    for (int c = 0; c < changes && list.size() > 1; ++c) {
      if (random.bounded(2)) {
        ids.append(QUuid::createUuid());
        list.insert(random.bounded(int(list.size()) + 1), marker(100 + c, ids.last()));
      } else {
        list.removeAt(random.bounded(int(list.size())));
      }
    }
    QSet<QUuid> gone;
    for (const QUuid& id : ids)
      if (random.bounded(4) == 0) gone.insert(id);
    gone.insert(QUuid::createUuid());  // an id the list does not hold
    // The same records found without a removal: through the index, or
    // refused (a repeated id, no index) so that the caller scans.
    std::vector<qsizetype> scanned;
    for (qsizetype i = 0; i < list.size(); ++i)
      if (gone.contains(list.at(i).id)) scanned.push_back(i);
    if (const auto found = list.positionsOfIds(gone)) {
      EXPECT_EQ(*found, scanned);
      ++throughIndex;
    }
    RecordList<Marker> expected = list;
    const RecordList<Marker> before = list;
    const qsizetype expectedCount =
        expected.removeIf([&](const Marker& m) { return gone.contains(m.id); });
    EXPECT_EQ(list.removeIds(gone), expectedCount);
    EXPECT_EQ(list, expected);
    expectLookupsMatchScan(list, ids);
    expectLookupsMatchScan(before, ids);
  }
  EXPECT_GT(throughIndex, 0);
}

// A rewrite over lists that share in each of the ways a document's copies
// do: the whole pointer list (a fresh undo snapshot), only some records (a
// list detached by an earlier write), or nothing. The other list never sees
// the rewrite, the records not rewritten stay shared, and lookups by id
// still answer as a scan does.
TEST(RecordList, RewriteIfCopiesOnlyWhatItWritesAndNeverShowsInAnotherList) {
  enum class Sharing { pointerList, someRecords, nothing };
  for (const Sharing sharing : {Sharing::pointerList, Sharing::someRecords, Sharing::nothing}) {
    SCOPED_TRACE(int(sharing));
    RecordList<Marker> list;
    for (int i = 0; i < 8; ++i) list.append(marker(i));
    QList<QUuid> ids;
    for (const Marker& m : list) ids.append(m.id);
    EXPECT_EQ(list.indexOfId(ids.at(5)), 5);  // an index to keep up to date
    RecordList<Marker> other = list;
    if (sharing == Sharing::someRecords) list[0].name = QStringLiteral("detached");
    if (sharing == Sharing::nothing) other = QList<Marker>(list);
    const RecordList<Marker> before = other;

    const qsizetype written = list.rewriteIf([](const Marker& m) { return m.time >= 4; },
                                             [](Marker& m) { m.time += 10; });

    EXPECT_EQ(written, 4);
    EXPECT_TRUE(other == before);
    for (qsizetype i = 0; i < 8; ++i) {
      EXPECT_EQ(other.at(i).time, double(i));
      EXPECT_EQ(list.at(i).time, i >= 4 ? i + 10.0 : double(i));
      const bool firstDetached = sharing == Sharing::someRecords && i == 0;
      if (sharing != Sharing::nothing)
        EXPECT_EQ(list.sharesRecord(i, other, i), i < 4 && !firstDetached) << i;
    }
    expectLookupsMatchScan(list, ids);
    expectLookupsMatchScan(other, ids);

    // Nothing matching: nothing copied, the lists stay as shared as they were.
    RecordList<Marker> again = list;
    EXPECT_EQ(again.rewriteIf([](const Marker&) { return false; }, [](Marker& m) { m.time = -1; }),
              0);
    EXPECT_TRUE(again.isSharedWith(list));
  }
}

// A list no other list shares still copies a record that another list holds
// through its own pointer list, and writes its own records where they are.
TEST(RecordList, RewriteIfOfAnUnsharedListCopiesOnlySharedRecords) {
  RecordList<Marker> list{marker(0), marker(1), marker(2)};
  RecordList<Marker> holder = list;
  list[2].name = QStringLiteral("own");  // detaches: record 2 is now list's alone
  const Marker* own = &list.at(2);
  list.rewriteIf([](const Marker&) { return true; },
                 [](Marker& m) { m.name += QStringLiteral("!"); });
  EXPECT_EQ(&list.at(2), own);
  EXPECT_EQ(list.at(2).name, QStringLiteral("own!"));
  EXPECT_EQ(holder.at(0).name, QStringLiteral("m0"));
  EXPECT_EQ(holder.at(2).name, QStringLiteral("m2"));
  EXPECT_EQ(list.at(0).name, QStringLiteral("m0!"));
}

// A rewrite that changes ids after all leaves no stale index behind.
TEST(RecordList, RewriteIfThatChangesAnIdKeepsLookupsRight) {
  RecordList<Marker> list{marker(0), marker(1), marker(2)};
  const QUuid oldId = list.at(1).id;
  const QUuid newId = QUuid::createUuid();
  EXPECT_EQ(list.indexOfId(oldId), 1);
  list.rewriteIf([&](const Marker& m) { return m.id == oldId; }, [&](Marker& m) { m.id = newId; });
  EXPECT_EQ(list.indexOfId(oldId), -1);
  EXPECT_EQ(list.indexOfId(newId), 1);
}

// A record that counts how many of its kind are alive.
struct Counted {
  QUuid id = QUuid::createUuid();
  int n = 0;
  static inline int alive = 0;
  explicit Counted(int number) : n(number) { ++alive; }
  Counted(const Counted& other) : id(other.id), n(other.n) { ++alive; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --alive; }
  bool operator==(const Counted& other) const { return id == other.id && n == other.n; }
};

// The last holder of a pointer list lets go of every record once, front to
// back ahead of its prefetches, and leaves alone the records and the pointer
// lists that another list still holds: lists shorter and longer than the
// distance it looks ahead, sharing nothing, every record, or some of them.
TEST(RecordList, TheLastHolderReleasesEachRecordOnceAndKeepsWhatOthersHold) {
  enum class Other { none, pointerList, everyThirdRecord };
  for (const int size : {0, 1, 5, 17, 40}) {
    for (const Other other : {Other::none, Other::pointerList, Other::everyThirdRecord}) {
      SCOPED_TRACE(testing::Message() << size << " records, other " << int(other));
      ASSERT_EQ(Counted::alive, 0);
      std::optional<RecordList<Counted>> list(std::in_place);
      for (int i = 0; i < size; ++i) list->append(Counted(i));
      RecordList<Counted> kept;
      if (other == Other::pointerList) kept = *list;
      if (other == Other::everyThirdRecord) {
        kept = *list;
        // Every record but each third one is now the list's alone.
        list->rewriteIf([](const Counted& c) { return c.n % 3 != 0; },
                        [](Counted& c) { c.n += 1000; });
      }
      const QList<Counted> keptBefore = kept;
      const int keptAlive = other == Other::none ? 0 : size;

      list.reset();

      EXPECT_EQ(Counted::alive - int(keptBefore.size()), keptAlive);
      EXPECT_TRUE(kept == keptBefore);
      for (qsizetype i = 0; i < kept.size(); ++i) EXPECT_EQ(kept.at(i).n, int(i));
      kept.clear();
      EXPECT_EQ(Counted::alive, int(keptBefore.size()));
    }
  }
  EXPECT_EQ(Counted::alive, 0);
}

// Clips whose names, addresses, envelopes and effect stacks a copy shares:
// a ripple of a copy written and then dropped (the redo side an edit drops)
// leaves the original's every member as it was.
TEST(RecordList, ARippledCopyOfClipsDroppedLeavesTheOriginalWhole) {
  RecordList<VideoClip> original;
  for (int i = 0; i < 40; ++i) {
    VideoClip c;
    c.name = QStringLiteral("Shot %1").arg(i);
    c.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/shot%1.mov").arg(i));
    c.timelineStart = i * 2.0;
    c.sourceDuration = 2;
    if (i % 3 == 0) c.setPrimaryGrade(GradeSettings{.exposure = 0.5});
    if (i % 5 == 0)
      c.gain = QList<GainPoint>{GainPoint{.t = 0, .level = 0.5}, GainPoint{.t = 1, .level = 1}};
    original.append(c);
  }
  const QList<VideoClip> before = original;
  {
    RecordList<VideoClip> working = original;
    EXPECT_EQ(working.rewriteIf([](const VideoClip& c) { return c.timelineStart >= 20; },
                                [](VideoClip& c) {
                                  c.timelineStart += 1.5;
                                  c.name += QStringLiteral(" moved");
                                }),
              30);
    EXPECT_EQ(working.at(39).timelineStart, 79.5);
  }
  EXPECT_TRUE(original == before);
  for (qsizetype i = 0; i < original.size(); ++i) {
    EXPECT_EQ(original.at(i).name, QStringLiteral("Shot %1").arg(i));
    EXPECT_EQ(original.at(i).timelineStart, i * 2.0);
  }
}

}  // namespace
