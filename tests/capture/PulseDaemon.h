#pragma once

// A private PulseAudio daemon for capture tests: its own runtime, state and
// home directories under a fresh temporary folder, a native-protocol socket
// there, and one null sink whose monitor is the default source. It runs as
// the calling user, root included (CI has no session): started in the
// foreground with no default configuration, so it needs neither a session
// bus nor a system-wide instance.
//
// The constructor points this process's libpulse at the daemon
// (PULSE_SERVER); the destructor stops the daemon whatever state it is in
// (stopped, killed or running) and removes its folder. Should the test end
// without its destructors, the daemon and its players are killed with it.
//
// Threads: the test's main thread only.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zorvane::test {

class PulseDaemon {
 public:
  static constexpr const char* kSink = "zvsink";
  static constexpr int kRate = 44100;

  PulseDaemon();
  ~PulseDaemon();
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  // Whether the daemon answered within the start-up time; Log() says why not.
  bool Ready() const { return ready_; }
  std::string Log() const;
  const std::string& Server() const { return server_; }
  // The daemon's private folder, for files and pipes shared with it.
  const std::string& Dir() const { return dir_; }

  // Plays 16-bit mono samples at 44100 Hz into the sink in real time, from a
  // background player; returns at once.
  void Play(const std::vector<int16_t>& samples) { PlayTo(kSink, samples); }
  void PlayTo(const std::string& sink, const std::vector<int16_t>& samples);
  // Waits (bounded) until the background players have finished.
  bool WaitPlayed(std::chrono::milliseconds timeout);

  // Runs pactl against the daemon (bounded); its standard output.
  std::string Pactl(const std::string& arguments);

  // Sends one command line to the daemon's command interface (bounded).
  bool Cli(const std::string& command);

  void Kill();  // SIGKILL, then reaped
  // Kills the daemon if it runs and starts a fresh one on the same socket,
  // with the same null sink as the default source; whether it answered.
  bool Restart();
  void Suspend();   // SIGSTOP: the daemon answers nothing
  void Continue();  // SIGCONT

 private:
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& output);
  // Starts the daemon and waits (bounded) until it answers.
  bool Launch();

  std::string dir_;
  std::string server_;
  pid_t daemon_ = -1;
  std::vector<pid_t> players_;
  int played_ = 0;
  bool ready_ = false;
};

// A sine of `frequency` Hz and amplitude `amplitude` lasting `seconds`.
std::vector<int16_t> Sine(double frequency, double amplitude, double seconds);

}  // namespace zorvane::test
