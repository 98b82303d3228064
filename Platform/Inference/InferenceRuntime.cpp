// The inference module's entry point: the program opens this library on the
// first encoder load (Platform/Vision/InferenceModule) and takes the loader
// and thread setting from here.

#include "Platform/Inference/TorchEncoder.h"
#include "Platform/Vision/InferenceModule.h"

extern "C" __attribute__((visibility("default"))) const InferenceModule::Runtime*
qorInferenceRuntime() {
  static const InferenceModule::Runtime runtime{InferenceModule::kVersion, &TorchEncoder::load,
                                                &TorchEncoder::setThreads};
  return &runtime;
}
