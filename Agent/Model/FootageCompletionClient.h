#pragma once
// Answers footage indexing's model requests (Engine/Footage/
// FootageCompletion) with the model client: one streamed step without
// tools, streamed text ignored. The client's failures (signed out, route,
// connection, service) come back as their user-facing text.

namespace FootageCompletionClient {

// Installs the model client as the indexer's completion port. Called by the
// app's start-up wiring; tests that index through the real client call it
// too. Main thread.
void install();

}  // namespace FootageCompletionClient
