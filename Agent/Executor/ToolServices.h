#pragma once
// The neighbours the tool families call (indexers, model installs, hosted
// clients, probes), one record per family. The executor hands the shared
// defaults to every call through its ToolContext; a test puts its stand-ins
// in the context it passes instead. Immutable once built: a running body
// reads the record it was given for the whole call.

#include "Agent/Executor/Tools/Support/EditToolServices.h"
#include "Agent/Executor/Tools/Support/FootageServices.h"
#include "Agent/Executor/Tools/Support/LearnedType.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/Support/SubjectMasking.h"
#include "Agent/Executor/Tools/Support/VideoServices.h"
#include "Engine/Color/ClipColour.h"
#include "Engine/Links/ReferenceUnderstanding.h"
#include "Engine/Takes/VoiceCloning.h"

#include <memory>

struct ReferenceSeams;
struct ToolContext;
namespace SoundAnalysisPort {
struct Answers;
}
namespace MotionTools {
struct Seams;
}
namespace RemoteMedia {
struct Options;
}
namespace VoiceTools {
struct Seams;
}
namespace CaptionTools {
struct Seams;
}

struct ToolServices {
  // The colour reads' render and matte lookup (capture, measure, read and
  // match tools).
  ClipColour::Services colour;
  // The footage notes, speech-safe cuts and waveform peaks the editing
  // tools read (placement, split).
  EditToolServices::Services editCaches = EditToolServices::defaultServices();
  // The type the project's look gives the text and caption tools; none:
  // the active look of the call's look store (TextTools::typeReader).
  TextTools::TypeReader learnedType;
  FindShotsTool::Services findShots = FindShotsTool::defaultServices();
  MomentSearch::Services momentSearch = MomentSearch::defaultServices();
  PaperEdit::Services paperEdit = PaperEdit::defaultServices();
  ReferenceUnderstanding::Services reference = ReferenceUnderstanding::hostedServices();
  SourceTools::Services sources = SourceTools::defaultServices();
  SubjectMasking::Services subjects = SubjectMasking::defaultServices();
  // Reads subject words with a copy of `subjects`: a test that replaces
  // those rebuilds it (StoreEdits::standardServices(subjects)).
  StoreEdits::Services storeEdits = StoreEdits::standardServices(subjects);
  VideoTools::Services video = VideoTools::defaultServices();
  VoiceCloning::Services voiceCloning = VoiceCloning::defaultServices();
  // The reference tools' fetch, measuring, readers, render and font
  // install (ReferenceSeams::of); none: the real ones.
  std::shared_ptr<const ReferenceSeams> referenceTools;
  // The speech and beat answers of the trim, assembly, ducking and beat
  // tools (SoundAnalysisPort::of); none: the real ones.
  std::shared_ptr<const SoundAnalysisPort::Answers> soundAnalysis;
  // The motion tools' sheet maker (MotionTools::sheetMaker); none: the real
  // one.
  std::shared_ptr<const MotionTools::Seams> motionTools;
  // Where "import_from_url" downloads to and which addresses it may reach
  // (ImportTools::downloadOptions); none: the defaults.
  std::shared_ptr<const RemoteMedia::Options> importDownloads;
  // The voices the voice tools choose from (VoiceTools::voiceSources) and
  // the caption tool's transcripts (CaptionTools::transcriptSource); none:
  // the real ones.
  std::shared_ptr<const VoiceTools::Seams> voiceTools;
  std::shared_ptr<const CaptionTools::Seams> captionTools;

  // The defaults, built once on first use. Main thread.
  static std::shared_ptr<const ToolServices> defaults();
  // The record a call was given; the defaults when the context carries none.
  static const ToolServices& of(const ToolContext& context);
};
