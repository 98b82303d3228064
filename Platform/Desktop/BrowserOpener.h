#pragma once
// Opens an address in the desktop's default browser through its opener
// program (xdg-open, which hands it to the desktop's own opener), and says
// at once when that cannot happen: no opener, an opener that does not start,
// or one that ends within `settle` with a failure (xdg-open's exit codes
// name why). An opener still running after `settle`, or one that ended
// well, counts as opened: it is left to run (xdg-open may wait for the
// browser it started) and is reaped when it ends. The address is one
// argument, never part of a command line. Main thread.

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace BrowserOpener {

struct Options {
  // The opener: a program name looked up on the PATH, or a path. Empty:
  // "xdg-open".
  QString program = {};
  // How long an opener that fails is given to say so.
  std::chrono::milliseconds settle{3000};
};

// Nothing when the address went to the browser; else why not, as a clause
// naming the opener ("xdg-open found no browser to open it with").
QCoro::Task<std::optional<QString>> open(QUrl url, Options options = {});

}  // namespace BrowserOpener
