// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A private sound server for capture tests, one that speaks PulseAudio's
// protocol: either PulseAudio itself, or PipeWire (pipewire, WirePlumber and
// pipewire-pulse) as most desktops run it. Either way: its own runtime, state,
// configuration and home folders under a fresh temporary folder, the
// native-protocol socket there, and one null sink that is the default output
// and whose monitor is the default source. It runs as the calling user, root
// included (CI has no session), and needs neither a session bus nor a
// system-wide instance: PulseAudio starts in the foreground with no default
// configuration; WirePlumber, which ends at once without a session bus, gets
// a private dbus-daemon, and it is told to leave the machine's sound cards,
// Bluetooth and cameras alone.
//
// Which server: the constructor's argument; by default TestServer(), which
// the test's environment chooses (ZORVANE_TEST_SERVER=pulseaudio|pipewire,
// set by CTest for each copy of a sound test).
//
// The constructor points this process's libpulse at the server
// (PULSE_SERVER); the destructor stops every process of the server whatever
// state it is in (stopped, killed or running) and removes its folder. Should
// the test end without its destructors, they and the players are killed with
// it.
//
// Threads: the test's main thread only.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zorvane::test {

enum class SoundServer { PulseAudio, PipeWire };

// ZORVANE_TEST_SERVER's choice ("pulseaudio" or "pipewire"); without it,
// PulseAudio where it is installed, otherwise PipeWire.
SoundServer TestServer();
const char* ServerName(SoundServer server);

class PulseDaemon {
 public:
  static constexpr const char* kSink = "zvsink";
  static constexpr int kRate = 44100;

  explicit PulseDaemon(SoundServer server = TestServer());
  ~PulseDaemon();
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  // Whether the server answered within the start-up time, with its null sink
  // as the default output and that sink's monitor as the default source;
  // Log() says why not.
  bool Ready() const { return ready_; }
  std::string Log() const;
  SoundServer Kind() const { return kind_; }
  const std::string& Server() const { return server_; }
  // The daemon's private folder, for files and pipes shared with it.
  const std::string& Dir() const { return dir_; }

  // Plays 16-bit mono samples at 44100 Hz into the sink in real time, from a
  // background player; returns at once.
  void Play(const std::vector<int16_t>& samples) { PlayTo(kSink, samples); }
  void PlayTo(const std::string& sink, const std::vector<int16_t>& samples);
  // Waits (bounded) until the background players have finished.
  bool WaitPlayed(std::chrono::milliseconds timeout);

  // Runs pactl against the server (bounded); its standard output.
  std::string Pactl(const std::string& arguments);
  // Starts `pactl subscribe` against the server in the background, as a
  // second client that hears the server's events; EventsHeard() stops it
  // and gives what it heard, one event a line ("Event 'change' on server
  // #..."). Started again by each call.
  void WatchEvents();
  std::string EventsHeard();
  // Adds a silent input source named `name` (44100 Hz mono), the way the
  // server offers one; the index of the module that makes it, for
  // "unload-module INDEX" (on PipeWire a module's name would also take the
  // null sink with it), empty if the server refused.
  std::string AddSilentSource(const std::string& name);
  // The server's default output and input as pactl names them.
  std::string DefaultSink();
  std::string DefaultSource();
  // Kills the recording streams as a volume control does; how many kills
  // were sent.
  int KillRecordings();

  // Sends one command line to PulseAudio's command interface (bounded);
  // false on PipeWire, which has none.
  bool Cli(const std::string& command);

  void Kill();  // SIGKILL to every process of the server, then reaped
  // Kills the server if it runs and starts a fresh one on the same socket,
  // with the same null sink as the default output and its monitor as the
  // default source; whether it answered.
  bool Restart();
  void Suspend();   // SIGSTOP: the server answers nothing
  void Continue();  // SIGCONT

 private:
  bool StartPulseAudio();
  bool StartPipeWire();
  // Waits (bounded) until pactl's "info" holds `line`.
  bool WaitInfo(const std::string& line, std::chrono::milliseconds timeout);
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& output);
  // Starts the daemon and waits (bounded) until it answers.

  SoundServer kind_;
  std::string dir_;
  std::string server_;
  // The server's processes in start order (PulseAudio: one; PipeWire: its
  // dbus-daemon, pipewire, wireplumber and pipewire-pulse); stopped in
  // reverse order.
  std::vector<pid_t> daemons_;
  std::vector<std::string> environment_;  // the server's own, for its processes
  std::vector<pid_t> players_;
  pid_t watcher_ = -1;
  int played_ = 0;
  bool ready_ = false;
};

// A sine of `frequency` Hz and amplitude `amplitude` lasting `seconds`.
std::vector<int16_t> Sine(double frequency, double amplitude, double seconds);

}  // namespace zorvane::test
