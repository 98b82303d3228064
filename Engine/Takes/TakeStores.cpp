#include "Engine/Takes/TakeStores.h"

MusicTakes& MusicTakes::shared() {
  static MusicTakes s;
  return s;
}
VoiceTakes& VoiceTakes::shared() {
  static VoiceTakes s;
  return s;
}
VideoTakes& VideoTakes::shared() {
  static VideoTakes s;
  return s;
}
CaptionTakes& CaptionTakes::shared() {
  static CaptionTakes s;
  return s;
}
EnhanceTakes& EnhanceTakes::shared() {
  static EnhanceTakes s;
  return s;
}
