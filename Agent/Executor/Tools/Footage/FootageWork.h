#pragma once
// The footage tools' own worker pool ("qor.footageSearch"): reading other
// files' transcripts and notes takes seconds on a large library, and Qt's
// global pool is for short work only. Two threads at low priority; the
// queue is dropped and running work waited for when the application object
// goes.

#include "Platform/Workers.h"

namespace FootageWork {

WorkerPool& pool();

}  // namespace FootageWork
