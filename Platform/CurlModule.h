#pragma once
// Internal to Platform/HostedUpload. libcurl (with its LDAP, TLS, SSH and
// compression libraries) lives in a module of its own ("libqor-curl.so"),
// opened by the first large upload rather than linked, so a session that
// never sends one never maps it. The module is found beside the program
// (Platform/Modules).
//
// Thread contract: runtime() on any thread (opened once).

#include "Platform/HostedUpload.h"

#include <QString>

namespace CurlModule {

// What the module's C entry point ("qorCurlRuntime") gives: HostedUpload::run
// as the header states it, on libcurl.
struct Runtime {
  int version = 0;
  HostedUpload::Outcome (*run)(HostedUpload::Request request) = nullptr;
};
inline constexpr int kVersion = 1;
inline constexpr const char* kEntryPoint = "qorCurlRuntime";
inline constexpr const char* kFileName = "libqor-curl.so";

// The module's runtime, opened on the first call; null when it is missing,
// does not open or is of another build (logged once), and then `failure`
// (when given) is set to the module's path and why.
const Runtime* runtime(QString* failure = nullptr);

}  // namespace CurlModule
