// A bare JACK MIDI client that copies every event of its input "in" to the same frame of its
// output "out" and does nothing else: the least any filter on the graph can cost. The bench
// measures it as the limit, and its window baseline carries one as the program carries its own.
#pragma once

#include <jack/jack.h>

#include <string>

namespace kalvo_bench {

class CopyThrough {
 public:
  CopyThrough() = default;
  ~CopyThrough();
  CopyThrough(const CopyThrough&) = delete;
  CopyThrough& operator=(const CopyThrough&) = delete;

  // Opens the client, registers both ports and activates; on failure nothing stays open and
  // Error() says which step failed.
  bool Open(const std::string& name);
  // Must run while the server is still there: closing waits for the server's answer.
  void Close();
  const std::string& Error() const { return fError; }
  std::string InPort() const;  // full JACK names
  std::string OutPort() const;

 private:
  static int Process(jack_nframes_t frames, void* arg);

  jack_client_t* fClient = nullptr;
  jack_port_t* fIn = nullptr;
  jack_port_t* fOut = nullptr;
  std::string fError;
};

}  // namespace kalvo_bench
