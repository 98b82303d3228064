#!/usr/bin/env bash
# Source checks run before the tests:
#  - every tracked C++ source is formatted as .clang-format says;
#  - nothing under Engine/ includes the window system: the application
#    objects, cursors, windows, screens or any Qt Widgets header (those
#    belong in UI/; image and colour values such as QImage are fine);
#  - Engine/, Agent/ and App/ reach the operating system only through
#    Platform/: no /proc reads, no std::rename or C file opens, no child
#    processes, no sockets, polls, pipes, file modes or user ids of the C
#    library, and none of its system headers (<unistd.h>, <sys/…>, <poll.h>, …);
#  - Engine/, Agent/ and App/ make no threads of their own (std::thread,
#    std::jthread, std::async, a QThread made, owned or derived from): work
#    goes to a thread pool. The few files that need a thread of their own are
#    listed below the check with the reason;
#  - FFmpeg headers are included only by Platform/Media/ and Platform/Image/
#    (and by tests that inspect decoded frames and benchmarks whose peer is
#    FFmpeg's own library), and no header that includes
#    one is included from outside Platform/;
#  - Engine/Model/ (the records of the document) includes no other folder
#    of Engine/, and Engine/MeasureRecords/ (the records of a measured
#    reference and of the colour and texture reads) none but Engine/Model/;
#  - Platform/ includes nothing of the folders above it (Engine/, Agent/,
#    Design/, UI/, App/);
#  - no two folders of Platform/, Engine/, Agent/ or UI/, nor two tool families
#    of Agent/Executor/Tools/, include each other, directly or round a cycle
#    (scripts/include-cycles.py names the includes of one);
#  - no code under Engine/, Agent/, Platform/ or UI/ renames the thread it
#    runs on (setObjectName on QThread::currentThread(), pthread_setname_np,
#    prctl(PR_SET_NAME)): such code runs as a pool's job, the pooled thread
#    is not the job's, and Qt reads its name unguarded from other threads. A
#    pool is named where it is made (QThreadPool::setObjectName before its
#    first job), and Qt gives its threads that name;
#  - the include-cycle check and the architecture page's check refuse the
#    broken trees and pages they plant in their own self-tests;
#  - no Markdown file was run through the code formatter: clang-format reads
#    any file as C++, and a page it formats still reads as text, but its
#    headings lose the space after "#" (scripts/format.sh formats the C++
#    sources only, and docs/.clang-format leaves the pages alone);
#  - no project header (an #include "…") stands inside an extern "C" block:
#    its functions would take C linkage, and a file that includes it there
#    first gives them names other files do not link against;
#  - the project's own headers are included as "…", never <…>: the checks
#    above read that form (the include-cycle check reads both).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

status=0
log="$(mktemp)"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! printf '%s\0' "${sources[@]}" | xargs -0 -r clang-format --dry-run -Werror 2>"$log"; then
  grep -E '^[^ ].*(warning|error):' "$log" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2 || true
  echo "check-source: the files above are not formatted (scripts/format.sh formats them, and never a Markdown page)" >&2
  status=1
fi
rm -f "$log"

# Headers Engine/ must not include: these from Qt GUI, and every header of Qt
# Widgets (read from the installed Qt; the pattern also catches <QtWidgets/…>).
window_headers=(QGuiApplication QCursor QWindow QScreen
                qguiapplication.h qcursor.h qwindow.h qscreen.h)
widgets_dir="$(pkg-config --variable=includedir Qt6Widgets 2>/dev/null || true)/QtWidgets"
if [[ -d "$widgets_dir" ]]; then
  mapfile -t -O "${#window_headers[@]}" window_headers < <(ls "$widgets_dir")
else
  window_headers+=(QApplication QWidget qapplication.h qwidget.h)
fi
names="$(printf '%s|' "${window_headers[@]}" | sed 's/\./\\./g; s/|$//')"
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'
# A named header, with or without its module folder; or a whole module
# (<QtGui> brings the cursor and window headers with it).
pattern="$include((QtGui|QtWidgets)/)?($names)[>\"]|$include(QtGui|QtWidgets)[>\"]|${include}QtWidgets/"
mapfile -t engine < <(git ls-files 'Engine/*.cpp' 'Engine/*.h')
if [[ ${#engine[@]} -gt 0 ]] && hits="$(grep -nE "$pattern" "${engine[@]}")"; then
  printf '%s\n' "$hits" | sed 's/^/  /' >&2
  echo "check-source: Engine/ includes the window system above (move that code to UI/)" >&2
  status=1
fi

# Direct calls to the operating system under Engine/, Agent/ and App/
# (comments are skipped). Names that are only the C library's are caught
# however they are called; common words (bind, connect, read, close, …) only
# as the global ::name( form, so methods and Qt's connect() pass.
os_calls='"/proc/|std::rename|(^|[^[:alnum:]_.>:])::rename[[:space:]]*\(|\bf?open[[:space:]]*\([^)]*O_[A-Z]|\bfopen[[:space:]]*\(|\bQProcess\b'
os_calls+='|(^|[^[:alnum:]_.>:])(::)?(socket|socketpair|accept4|[gs]etsockopt|pipe2|epoll_[a-z_]+|getuid|geteuid|umask)[[:space:]]*\('
os_calls+='|(^|[^[:alnum:]_.>:])::(bind|listen|accept|connect|poll|ppoll|select|pipe|read|write|send|recv|close|unlink|chmod|l?stat|fork|kill)[[:space:]]*\('
os_calls+='|^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd|poll|fcntl|dlfcn|sys/[a-z_]+|netinet/[a-z_]+|arpa/inet)\.h>'
mapfile -t os_users < <(git ls-files 'Engine/*.cpp' 'Engine/*.h' 'Agent/*.cpp' 'Agent/*.h' \
                                     'App/*.cpp' 'App/*.h')
if [[ ${#os_users[@]} -gt 0 ]] &&
   hits="$(grep -nE "$os_calls" "${os_users[@]}" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')"; then
  printf '%s\n' "$hits" | sed 's/^/  /' >&2
  echo "check-source: the code above calls the operating system directly (go through Platform/)" >&2
  status=1
fi

# Threads of their own under Engine/, Agent/ and App/ (comments are skipped):
# a std::thread or std::jthread made, std::async (which may start one per
# call), and a QThread made (new, QThread::create, make_unique/make_shared),
# held by value or derived from. QThread::currentThread(), its sleeps,
# priorities and idealThreadCount() are not threads made.
threads='std::j?thread[[:space:]]*[({]|std::j?thread[[:space:]]+[[:alnum:]_]+[[:space:]]*[({]|\bstd::async\b'
threads+='|\bnew[[:space:]]+QThread\b|\bQThread::create\b|make_(unique|shared)<QThread>'
threads+='|(public|protected|private)[[:space:]]+QThread\b|(^|[^[:alnum:]_:])QThread[[:space:]]+[[:alnum:]_]+[[:space:]]*[;{(=]'
# The files that keep a thread of their own, and why a pool does not serve.
own_threads=(
  # The preview's frame loop runs for the engine's life at the highest
  # priority; as a pool job it would hold a pooled thread for good.
  Engine/Playback/PreviewEngine.cpp
  # The server's sockets live in a worker object with an event loop of its
  # own; a pooled thread runs no event loop.
  Agent/MCP/MCPHTTPServer.cpp
  # A long project file is parsed, read and written in runs joined before the
  # call returns. The call itself runs as a pool job (the open and the
  # autosave are), so runs queued on a pool could wait behind it; threads made
  # for the call cannot.
  Engine/Model/ProjectState.cpp
  Engine/Project/ProjectEncoder.cpp
  Engine/Project/ProjectTextParse.cpp
)
mapfile -t thread_users < <(git ls-files 'Engine/*.cpp' 'Engine/*.h' 'Agent/*.cpp' 'Agent/*.h' \
                                         'App/*.cpp' 'App/*.h' \
                                         "${own_threads[@]/#/:!:}")
if [[ ${#thread_users[@]} -gt 0 ]] &&
   hits="$(grep -nE "$threads" "${thread_users[@]}" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')"; then
  printf '%s\n' "$hits" | sed 's/^/  /' >&2
  echo "check-source: the code above makes a thread of its own (give the work to a thread pool)" >&2
  status=1
fi

# Engine/Model/ holds the document's records and is the leaf of Engine/: it
# includes other Model headers, Platform/, Qt and the standard library, and
# nothing else of Engine/ (code that needs more lives beside what it needs).
mapfile -t model < <(git ls-files 'Engine/Model/*.cpp' 'Engine/Model/*.h')
if [[ ${#model[@]} -gt 0 ]] &&
   hits="$(grep -nE "${include}Engine/" "${model[@]}" | grep -vE "^[^:]+:[0-9]+:${include#^}Engine/Model/")"; then
  printf '%s\n' "$hits" | sed 's/^/  /' >&2
  echo "check-source: Engine/Model/ includes another Engine/ folder above (records are the leaf)" >&2
  status=1
fi

# Engine/MeasureRecords/ holds records only: what measures a reference, the
# colour grade and the analysis read them from one folder that reaches
# nothing but the document's records, so none of them includes another
# through it.
mapfile -t records < <(git ls-files 'Engine/MeasureRecords/*.cpp' 'Engine/MeasureRecords/*.h')
if [[ ${#records[@]} -gt 0 ]] &&
   hits="$(grep -nE "${include}Engine/" "${records[@]}" |
           grep -vE "^[^:]+:[0-9]+:${include#^}Engine/(Model|MeasureRecords)/")"; then
  printf '%s\n' "$hits" | sed 's/^/  /' >&2
  echo "check-source: Engine/MeasureRecords/ includes an Engine/ folder other than Engine/Model/ above" >&2
  status=1
fi

# Platform/ is the bottom layer: it reaches Qt, the outside libraries and
# QorPixels, never a folder built on it.
mapfile -t platform < <(git ls-files 'Platform/*.cpp' 'Platform/*.h')
if [[ ${#platform[@]} -gt 0 ]] &&
   hits="$(grep -nE "${include}(Engine|Agent|Design|UI|App)/" "${platform[@]}")"; then
  printf '%s\n' "$hits" | sed 's/^/  /' >&2
  echo "check-source: Platform/ includes a folder above it (move the shared part down)" >&2
  status=1
fi

# Folder cycles: folders of one layer that include each other, and the
# agent's tool families (Agent/Executor/Tools) among themselves, and UI/.
if ! cycles="$(python3 scripts/include-cycles.py Platform Engine Agent Agent/Executor/Tools UI)"; then
  printf '%s\n' "$cycles" | sed 's/^/  /' >&2
  echo "check-source: the folders above include each other (scripts/include-cycles.py -v lists every include)" >&2
  status=1
fi

if ! python3 scripts/include-cycles.py --self-test; then
  echo "check-source: scripts/include-cycles.py lets a planted cycle through" >&2
  status=1
fi
if ! python3 scripts/check-architecture-index.py --self-test; then
  echo "check-source: scripts/check-architecture-index.py lets a broken page through" >&2
  status=1
fi

# Markdown headings that lost their space (outside fenced code).
mapfile -t pages < <(git ls-files '*.md')
if [[ ${#pages[@]} -gt 0 ]] &&
   hits="$(awk '/^```/{fenced=!fenced} !fenced && /^#+[^#[:space:]]/{print FILENAME":"FNR": "$0}' "${pages[@]}")" &&
   [[ -n "$hits" ]]; then
  printf '%s\n' "$hits" | sed 's/^/  /' >&2
  echo "check-source: the Markdown above was run through the code formatter (restore it from git)" >&2
  status=1
fi

# Renaming the running thread. Comments are skipped.
rename='currentThread[[:space:]]*\([[:space:]]*\)[[:space:]]*->[[:space:]]*setObjectName|\bpthread_setname_np\b|\bPR_SET_NAME\b'
mapfile -t renamers < <(git ls-files 'Engine/*.cpp' 'Engine/*.h' 'Agent/*.cpp' 'Agent/*.h' \
                                     'Platform/*.cpp' 'Platform/*.h' 'UI/*.cpp' 'UI/*.h')
if [[ ${#renamers[@]} -gt 0 ]] &&
   hits="$(grep -nE "$rename" "${renamers[@]}" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')"; then
  printf '%s\n' "$hits" | sed 's/^/  /' >&2
  echo "check-source: the code above renames the thread it runs on (name the pool where it is made instead)" >&2
  status=1
fi

# FFmpeg's headers: only in Platform/Media/, Platform/Image/, tests/ and
# bench/ (peers that call the libraries themselves).
ffmpeg_include="${include}lib(avcodec|avformat|avutil|avfilter|avdevice|swscale|swresample|postproc)/"
mapfile -t ffmpeg_users < <(git ls-files '*.cpp' '*.h' | xargs -r grep -lE "$ffmpeg_include" || true)
for f in "${ffmpeg_users[@]}"; do
  case "$f" in
    Platform/Media/* | Platform/Image/* | tests/* | bench/*) ;;
    *)
      echo "  $f" >&2
      echo "check-source: $f includes FFmpeg (only Platform/Media/ and Platform/Image/ may)" >&2
      status=1
      ;;
  esac
  if [[ "$f" == Platform/*.h ]] &&
     outside="$(git ls-files '*.cpp' '*.h' ':!:Platform/*' ':!:tests/*' |
                xargs -r grep -lE "${include}$f\"" || true)" && [[ -n "$outside" ]]; then
    printf '%s\n' "$outside" | sed 's/^/  /' >&2
    echo "check-source: the files above include $f, which brings FFmpeg out of Platform/" >&2
    status=1
  fi
done

# Project headers inside extern "C" { … }: only the C libraries' own headers
# (#include <…>) go there. A header that needs C linkage for its own
# declarations says so itself.
mapfile -t c_blocks < <(git ls-files '*.cpp' '*.h' | xargs -r grep -lE '^[[:space:]]*extern[[:space:]]+"C"[[:space:]]*\{' || true)
if [[ ${#c_blocks[@]} -gt 0 ]] &&
   hits="$(awk '
     FNR == 1 { inside = 0 }
     /^[[:space:]]*extern[[:space:]]+"C"[[:space:]]*\{/ { inside = 1; next }
     inside && /^[[:space:]]*}/ { inside = 0; next }
     inside && /^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ { print FILENAME ":" FNR ":" $0 }
   ' "${c_blocks[@]}")" && [[ -n "$hits" ]]; then
  printf '%s\n' "$hits" | sed 's/^/  /' >&2
  echo "check-source: the project headers above are included inside extern \"C\" (include them after the block)" >&2
  status=1
fi

# Project headers named in angle brackets.
project_angle="^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Agent|App|Design|Engine|Platform|QorPixels|UI)/"
if [[ ${#sources[@]} -gt 0 ]] && hits="$(grep -nE "$project_angle" "${sources[@]}")"; then
  printf '%s\n' "$hits" | sed 's/^/  /' >&2
  echo "check-source: the files above include a header of the project's in angle brackets (write #include \"…\")" >&2
  status=1
fi

exit $status
