#pragma once
// The five shared take stores (music, voice, video, caption and enhance
// takes). This build keeps no takes yet: each store holds only the weak
// reference to the project store that start-up sets. Main thread only.

#include "Engine/Project/ProjectStore.h"

#include <QObject>
#include <QPointer>

class TakeStore : public QObject {
  Q_OBJECT

 public:
  QPointer<ProjectStore> store;  // set at start-up; not owned
};

class MusicTakes : public TakeStore {
  Q_OBJECT
 public:
  static MusicTakes& shared();
};

class VoiceTakes : public TakeStore {
  Q_OBJECT
 public:
  static VoiceTakes& shared();
};

class VideoTakes : public TakeStore {
  Q_OBJECT
 public:
  static VideoTakes& shared();
};

class CaptionTakes : public TakeStore {
  Q_OBJECT
 public:
  static CaptionTakes& shared();
};

class EnhanceTakes : public TakeStore {
  Q_OBJECT
 public:
  static EnhanceTakes& shared();
};
