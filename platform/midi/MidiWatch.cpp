// Watchers of the roster and the delivery of its notices through their messengers. Kept
// apart so that a program that never watches does not pull in the messaging transport.
#include <MidiEngine.h>
#include <Messenger.h>

namespace kalvo_midi {

// Runs on the roster's worker thread, never on a JACK thread.
void Engine::PostToWatchers(Engine& engine, const BMessage& message) {
  std::vector<BMessenger> targets;
  {
    std::lock_guard<std::mutex> guard(engine.fLock);
    for (const auto& watcher : engine.fWatchers) targets.push_back(*watcher);
  }
  for (const BMessenger& target : targets) {
    BMessage copy(message);
    target.SendMessage(&copy);
  }
}

void Engine::StartWatching(const BMessenger* messenger) {
  if (messenger == nullptr) return;
  std::lock_guard<std::mutex> guard(fLock);
  fWatchers.push_back(std::make_shared<BMessenger>(*messenger));
  fPoster = &Engine::PostToWatchers;
}

void Engine::StopWatching(const BMessenger* messenger) {
  std::lock_guard<std::mutex> guard(fLock);
  if (messenger != nullptr)
    std::erase_if(fWatchers, [&](const auto& w) { return *w == *messenger; });
  else
    fWatchers.clear();
}

}  // namespace kalvo_midi

void BMidiRoster::StartWatching(const BMessenger* messenger) {
  kalvo_midi::Engine::Get().StartWatching(messenger);
}

void BMidiRoster::StopWatching(const BMessenger* messenger) {
  kalvo_midi::Engine::Get().StopWatching(messenger);
}
