#include "Agent/Executor/Tools/AudioToolWrites.h"

namespace AudioToolWrites {

double musicSourceSeconds(double windowSeconds) { return windowSeconds; }

std::optional<AudioGen::MusicSection> section(const QJsonObject&) { return std::nullopt; }

std::optional<QList<AudioGen::MusicSection>> sections(const QJsonValue&) { return std::nullopt; }

void writeTempo(ProjectState&, const QUrl&, double, double) {}

void writeMusicBed(ProjectState&, const QUuid&, const MediaAsset&, const BedSettings&) {}

void writeSoundEffect(ProjectState&, const QUuid&, double) {}

void writeVoiceProfile(ProjectState&, const VoiceProfile&) {}

void writeVoiceOver(ProjectState&, const QUuid&, double) {}

}  // namespace AudioToolWrites
