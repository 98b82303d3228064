#include "Engine/Model/AudioClip.h"

#include "Engine/Model/RecordFields.h"

namespace {

// In the reader's order.
const JsonFields<AudioClip>& clipFields() {
  using namespace RecordFields;
  using C = AudioClip;
  static const JsonFields<C> fields{
      idOrFresh<&C::id>("id"),
      required<&C::name>("name"),
      requiredUrl<&C::sourceURL>("sourceURL"),
      valueOr<&C::sourceStart>("sourceStart"),
      required<&C::sourceDuration>("sourceDuration"),
      valueOr<&C::timelineStart>("timelineStart"),
      valueOr<&C::track>("track"),
      valueOr<&C::volume>("volume"),
      valueOr<&C::gainDb>("gainDb"),
      valueOr<&C::isMuted>("isMuted"),
      valueOr<&C::fadeIn>("fadeIn"),
      valueOr<&C::fadeOut>("fadeOut"),
      optionalRecords<&C::gain>("gain"),
      optionalId<&C::linkID>("linkID"),
      clipLabel<&C::label>("label"),
      writtenOnly<&C::isProvisional>("isProvisional"),
  };
  return fields;
}

}  // namespace

QJsonObject AudioClip::toJson() const { return clipFields().toJson(*this); }

void AudioClip::writeJson(JsonTextWriter& writer) const { clipFields().write(*this, writer); }

AudioClip AudioClip::fromJson(const JsonReader& r) {
  AudioClip c = blankRecord<AudioClip>();
  clipFields().read(c, r);
  return c;
}
