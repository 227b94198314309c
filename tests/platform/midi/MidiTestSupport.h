// Shared by the MIDI tests that run against a private JACK server.
#pragma once

#include <JackServer.h>
#include <MidiRoster.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace midi_test {

using namespace std::chrono_literals;

// The server for the whole test program; made before the roster's client opens.
class JackEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    server = new kalvo_test::JackServer(48000, 256);
    ASSERT_TRUE(server->Ok()) << server->Log();
  }
  void TearDown() override { delete server; }
  static inline kalvo_test::JackServer* server = nullptr;
};

// The full JACK name of one of our endpoints' ports.
inline std::string OurPort(const char* name) { return BMidiRoster::ClientName() + ":" + name; }

// Polls the roster until a consumer/producer of that name is listed.
template <typename Endpoint>
Endpoint* WaitFor(const std::string& name, Endpoint* (*next)(int32*),
                  std::chrono::milliseconds timeout = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    BMidiRoster::Sync(100000);
    int32 id = 0;
    while (Endpoint* endpoint = next(&id))
      if (endpoint->Name() == name) return endpoint;
    std::this_thread::sleep_for(5ms);
  }
  return nullptr;
}

// kalvo-midi-record listening to `source`.
class Recording {
 public:
  explicit Recording(const std::string& source, const char* client = "kalvo-rec") {
    ok = child.Start({kalvo_test::ToolPath("kalvo-midi-record"), "-n",
                      kalvo_test::UniqueClientName(client), "-c", source});
    std::string line;
    ok = ok && child.ReadLine(&line, 5s) && line.rfind("# ready ", 0) == 0;
    if (ok) port = line.substr(8);
  }
  // The next `count` event lines (fewer on deadline).
  std::vector<std::string> Take(size_t count, std::chrono::milliseconds timeout = 5s) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (lines.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !child.ReadLine(&line, left)) break;
      if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
  }
  // Whatever else arrives within `wait`.
  std::vector<std::string> Rest(std::chrono::milliseconds wait) { return Take(1000000, wait); }

  bool ok = false;
  std::string port;
  kalvo_test::ChildProcess child;
};

// Splits "cycle frame hex".
struct Line {
  unsigned long long cycle = 0;
  unsigned frame = 0;
  std::string hex;
};
inline Line Parse(const std::string& text) {
  Line line;
  std::istringstream in(text);
  in >> line.cycle >> line.frame >> line.hex;
  return line;
}

}  // namespace midi_test
