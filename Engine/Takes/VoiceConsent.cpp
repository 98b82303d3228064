#include "Engine/Takes/VoiceConsent.h"

VoiceConsent& VoiceConsent::shared() {
  static VoiceConsent s;
  return s;
}

QCoro::Task<bool> VoiceConsent::request(double) { co_return false; }
