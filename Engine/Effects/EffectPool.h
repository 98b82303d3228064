#pragma once
// The effect stack's own workers: the planes and bands of one entry run
// side by side here, the calling thread taking its share, so the stack
// does not queue behind the grade's band pool or another subsystem's work.
//
// Thread contract: any thread, many callers at once. A call returns when
// every piece has run; a piece no worker has started by the time the
// caller runs out of work is run by the caller, so a busy pool only slows
// a call, never stalls it. The workers stop with the application object
// (a post routine); after that every call runs on its caller alone.

#include <cstddef>
#include <functional>

namespace EffectPool {

// Runs `fn(i)` for every i in [0, count), at most one call per piece.
void run(size_t count, const std::function<void(size_t)>& fn);

// Runs `fn(first, end)` over the rows [0, rows) in bands of about the
// same number of pixels of a picture `width` wide.
void forRows(int rows, int width, const std::function<void(int, int)>& fn);

// Workers the pool may use besides the caller (0 after it stopped).
int helpers();

}  // namespace EffectPool
