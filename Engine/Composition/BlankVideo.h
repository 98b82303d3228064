#pragma once
// The blank base movie laid under the whole timeline of every non-empty
// composition: "blank-base.mp4" in the data folder (AppPaths::dataRoot()),
// 10 s of opaque black H.264 picture at 320×180, 2 frames per second, no
// sound. Made on first need and reused while it stays usable.
//
// Thread contract: callable from any thread except the GUI thread (url()
// blocks while the movie is checked or made). One mutex serialises every
// url() call, generation included, so two builds that ask at the same
// moment make the movie once: the second waits and reuses it.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace BlankVideo {

// Path of a usable blank movie, made when needed; nullopt when it cannot be
// made (a line "qor: blank base generation failed: …" is printed).
std::optional<QString> url();

// Starts url() on the thread pool and returns at once.
QCoro::Task<void> pregenerate();

// How many movies this process has generated (tests).
int generationCount();
// Forgets the movie found by an earlier call (tests).
void forgetForTesting();

}  // namespace BlankVideo
