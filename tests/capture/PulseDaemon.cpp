// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/capture/PulseDaemon.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>

extern char** environ;

namespace zorvane::test {

namespace {

using Clock = std::chrono::steady_clock;

// Waits up to `timeout` for the child to end; true when it has been reaped.
bool Reap(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || done < 0)
      return true;
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Stop(pid_t pid) {
  if (pid <= 0)
    return;
  kill(pid, SIGCONT);
  kill(pid, SIGTERM);
  if (!Reap(pid, std::chrono::milliseconds(2000))) {
    kill(pid, SIGKILL);
    Reap(pid, std::chrono::milliseconds(2000));
  }
}

bool Installed(const char* program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (access((dir + "/" + program).c_str(), X_OK) == 0)
      return true;
  return false;
}

// Waits (bounded) for a file, a socket, to appear.
bool WaitExists(const std::string& path, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  struct stat info {};
  while (stat(path.c_str(), &info) != 0) {
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

}  // namespace

SoundServer TestServer() {
  const char* chosen = std::getenv("ZORVANE_TEST_SERVER");
  if (chosen && std::strcmp(chosen, "pipewire") == 0)
    return SoundServer::PipeWire;
  if (chosen && std::strcmp(chosen, "pulseaudio") == 0)
    return SoundServer::PulseAudio;
  return Installed("pulseaudio") || !Installed("pipewire-pulse") ? SoundServer::PulseAudio
                                                                 : SoundServer::PipeWire;
}

const char* ServerName(SoundServer server) {
  return server == SoundServer::PipeWire ? "pipewire" : "pulseaudio";
}

std::vector<int16_t> Sine(double frequency, double amplitude, double seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds * PulseDaemon::kRate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(
        std::lround(amplitude * std::sin(2.0 * std::numbers::pi * frequency *
                                         static_cast<double>(i) / PulseDaemon::kRate)));
  return samples;
}

PulseDaemon::PulseDaemon(SoundServer server) : kind_(server) {
  char pattern[] = "/tmp/zorvane-sound-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made)
    return;
  dir_ = made;
  for (const char* sub : {"/runtime", "/state", "/home", "/config"})
    mkdir((dir_ + sub).c_str(), 0700);
  const std::string runtime = dir_ + "/runtime";
  // PulseAudio keeps its socket where it is told; pipewire-pulse in the
  // runtime folder's pulse/.
  const std::string pulseRuntime = kind_ == SoundServer::PipeWire ? runtime + "/pulse" : runtime;
  server_ = "unix:" + pulseRuntime + "/native";

  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("PULSE_RUNTIME_PATH", pulseRuntime.c_str(), 1);
  setenv("PULSE_STATE_PATH", (dir_ + "/state").c_str(), 1);
  setenv("HOME", (dir_ + "/home").c_str(), 1);
  setenv("PULSE_SERVER", server_.c_str(), 1);
  unsetenv("PULSE_SOURCE");
  unsetenv("PULSE_SINK");

  ready_ = kind_ == SoundServer::PipeWire ? StartPipeWire() : StartPulseAudio();
}

bool PulseDaemon::StartPulseAudio() {
  const std::string socket = dir_ + "/runtime/native";
  // -n: no default script; the foreground daemon never exits when idle.
  daemons_.push_back(
      Spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
             "--disable-shm=yes", "--log-target=stderr",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
             "--load=module-cli-protocol-unix socket=" + dir_ + "/runtime/cli",
             "--load=module-null-sink sink_name=" + std::string(kSink) + " rate=44100 channels=1"},
            dir_ + "/daemon.log"));
  if (daemons_.back() <= 0)
    return false;
  if (!WaitInfo("Server Name", std::chrono::seconds(10)))
    return false;
  Pactl(std::string("set-default-source ") + kSink + ".monitor");
  return true;
}

bool PulseDaemon::StartPipeWire() {
  const std::string runtime = dir_ + "/runtime";
  const std::string config = dir_ + "/config";
  const std::string bus = runtime + "/bus";
  environment_ = {"XDG_RUNTIME_DIR=" + runtime, "PIPEWIRE_RUNTIME_DIR=" + runtime,
                  "PULSE_RUNTIME_PATH=" + runtime + "/pulse", "HOME=" + dir_ + "/home",
                  "XDG_CONFIG_HOME=" + config, "XDG_STATE_HOME=" + dir_ + "/state",
                  "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus,
                  // The machine's own server is none of this server's business.
                  "PIPEWIRE_REMOTE", "PIPEWIRE_CONFIG_DIR", "PULSE_SERVER", "DISPLAY",
                  "WAYLAND_DISPLAY"};
  // WirePlumber leaves the machine's sound cards, Bluetooth and cameras to the
  // user's own server; the null sink is this server's only device.
  WriteText(config + "/wireplumber/main.lua.d/51-zorvane-test.lua",
            "alsa_monitor.enabled = false\n"
            "v4l2_monitor.enabled = false\n"
            "libcamera_monitor.enabled = false\n");
  WriteText(config + "/wireplumber/bluetooth.lua.d/51-zorvane-test.lua",
            "bluez_monitor.enabled = false\n");

  // A restart runs on the same sockets: the old ones go first, so that the
  // waits below see the new ones.
  for (const char* stale :
       {"/bus", "/pipewire-0", "/pipewire-0.lock", "/pulse/native", "/pulse/pid"}) {
    std::error_code ignored;
    std::filesystem::remove(runtime + stale, ignored);
  }
  const auto start = [&](std::vector<std::string> argv, const std::string& log,
                         const std::string& socket) {
    daemons_.push_back(Spawn(argv, dir_ + "/" + log));
    return daemons_.back() > 0 && (socket.empty() || WaitExists(socket, std::chrono::seconds(10)));
  };
  // WirePlumber ends at once without a session bus: it gets a private one.
  if (!start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus},
             "dbus.log", bus) ||
      !start({"pipewire"}, "pipewire.log", runtime + "/pipewire-0") ||
      !start({"wireplumber"}, "wireplumber.log", {}) ||
      !start({"pipewire-pulse"}, "daemon.log", runtime + "/pulse/native"))
    return false;
  if (!WaitInfo("Server Name", std::chrono::seconds(10)))
    return false;
  Pactl("load-module module-null-sink sink_name=" + std::string(kSink) + " rate=44100 channels=1");
  // WirePlumber makes the sink the default output; the monitor is made the
  // default input as on the PulseAudio server.
  if (!WaitInfo(std::string("Default Sink: ") + kSink + "\n", std::chrono::seconds(10)))
    return false;
  Pactl(std::string("set-default-source ") + kSink + ".monitor");
  return WaitInfo(std::string("Default Source: ") + kSink + ".monitor\n", std::chrono::seconds(10));
}

bool PulseDaemon::Restart() {
  Kill();
  daemons_.clear();
  ready_ = kind_ == SoundServer::PipeWire ? StartPipeWire() : StartPulseAudio();
  return ready_;
}

bool PulseDaemon::WaitInfo(const std::string& line, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (Pactl("info").find(line) != std::string::npos)
      return true;
    for (pid_t& daemon : daemons_) {
      int status = 0;
      if (daemon > 0 && waitpid(daemon, &status, WNOHANG) == daemon) {
        daemon = -1;
        return false;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

PulseDaemon::~PulseDaemon() {
  Stop(watcher_);
  for (pid_t player : players_)
    Stop(player);
  for (auto daemon = daemons_.rbegin(); daemon != daemons_.rend(); ++daemon)
    Stop(*daemon);
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::string PulseDaemon::Log() const {
  std::stringstream text;
  text << ServerName(kind_) << " in " << dir_ << "\n";
  for (const char* log : {"dbus.log", "pipewire.log", "wireplumber.log", "daemon.log"}) {
    std::ifstream in(dir_ + "/" + log);
    if (in)
      text << "--- " << log << "\n" << in.rdbuf();
  }
  return text.str();
}

pid_t PulseDaemon::Spawn(const std::vector<std::string>& argv, const std::string& output) {
  // Everything the child needs is made here: between fork and exec it only
  // makes async-signal-safe calls.
  std::string program;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + argv[0];
    if (access(candidate.c_str(), X_OK) == 0) {
      program = candidate;
      break;
    }
  }
  if (program.empty())
    return -1;
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // This process's environment with the server's own settings in place: an
  // entry without "=" removes the variable.
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    if (std::none_of(environment_.begin(), environment_.end(), [&](const std::string& own) {
          return std::string_view(own).substr(0, own.find('=')) == name;
        }))
      env.push_back(*e);
  }
  for (const std::string& own : environment_)
    if (own.find('=') != std::string::npos)
      env.push_back(const_cast<char*>(own.c_str()));
  env.push_back(nullptr);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  // The child dies with the test, however the test ends (a sanitizer abort or
  // a timeout kill runs no destructor).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent)
    _exit(126);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (in < 0 || out < 0)
    _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  execve(program.c_str(), args.data(), env.data());
  _exit(127);
}

std::string PulseDaemon::Pactl(const std::string& arguments) {
  const std::string out = dir_ + "/pactl.out";
  std::filesystem::remove(out);
  std::vector<std::string> argv{"pactl", "--server=" + server_};
  std::istringstream words(arguments);
  for (std::string w; words >> w;)
    argv.push_back(w);
  const pid_t pid = Spawn(argv, out);
  if (pid <= 0)
    return {};
  if (!Reap(pid, std::chrono::milliseconds(3000)))
    Stop(pid);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void PulseDaemon::WatchEvents() {
  Stop(watcher_);
  std::filesystem::remove(dir_ + "/events.out");
  watcher_ = Spawn({"pactl", "--server=" + server_, "subscribe"}, dir_ + "/events.out");
}

std::string PulseDaemon::EventsHeard() {
  Stop(watcher_);  // pactl writes each event out as it comes
  watcher_ = -1;
  std::ifstream in(dir_ + "/events.out");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool PulseDaemon::Cli(const std::string& command) {
  if (kind_ != SoundServer::PulseAudio)
    return false;
  const std::string path = dir_ + "/runtime/cli";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path))
    return false;
  std::copy(path.begin(), path.end(), address.sun_path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  const timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  const std::string line = command + "\n";
  const bool sent =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
      write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // The daemon acts on the line before it notices the connection close.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  close(fd);
  return sent;
}

void PulseDaemon::PlayTo(const std::string& sink, const std::vector<int16_t>& samples) {
  const std::string file = dir_ + "/play" + std::to_string(played_++) + ".raw";
  {
    std::ofstream raw(file, std::ios::binary);
    raw.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(int16_t)));
  }
  players_.push_back(
      Spawn({"pacat", "--playback", "--server=" + server_, "--device=" + sink, "--format=s16le",
             "--rate=44100", "--channels=1", "--latency-msec=20", file},
            dir_ + "/player.log"));
}

bool PulseDaemon::WaitPlayed(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (pid_t& player : players_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (player > 0 && !Reap(player, std::max(left, std::chrono::milliseconds(0))))
      return false;
    player = -1;
  }
  return true;
}

void PulseDaemon::Kill() {
  for (auto daemon = daemons_.rbegin(); daemon != daemons_.rend(); ++daemon)
    if (*daemon > 0)
      kill(*daemon, SIGKILL);
  for (pid_t& daemon : daemons_) {
    if (daemon > 0)
      Reap(daemon, std::chrono::milliseconds(2000));
    daemon = -1;
  }
}

// Every process of the server but its bus, which is no part of what a client
// talks to.
void PulseDaemon::Suspend() {
  for (size_t i = kind_ == SoundServer::PipeWire ? 1 : 0; i < daemons_.size(); ++i)
    if (daemons_[i] > 0)
      kill(daemons_[i], SIGSTOP);
}

void PulseDaemon::Continue() {
  for (pid_t daemon : daemons_)
    if (daemon > 0)
      kill(daemon, SIGCONT);
}

std::string PulseDaemon::AddSilentSource(const std::string& name) {
  // pipewire-pulse has no null source; a null sink of the source class is one.
  const std::string index =
      kind_ == SoundServer::PipeWire
          ? Pactl("load-module module-null-sink media.class=Audio/Source/Virtual sink_name=" +
                  name + " rate=44100 channels=1")
          : Pactl("load-module module-null-source source_name=" + name + " rate=44100 channels=1");
  // pactl prints the new module's index alone on its line.
  const size_t end = index.find_first_not_of("0123456789");
  return end == 0 ? std::string() : index.substr(0, end);
}

namespace {

std::string InfoLine(const std::string& info, const std::string& key) {
  const size_t at = info.find(key);
  if (at == std::string::npos)
    return {};
  const size_t from = at + key.size();
  return info.substr(from, info.find('\n', from) - from);
}

}  // namespace

std::string PulseDaemon::DefaultSink() {
  return InfoLine(Pactl("info"), "Default Sink: ");
}
std::string PulseDaemon::DefaultSource() {
  return InfoLine(Pactl("info"), "Default Source: ");
}

// pactl has no kill command: PulseAudio's command interface has one, and on
// PipeWire the stream's node goes (pipewire-pulse then tells the client its
// stream was killed). Out of this process: a libpulse of its own here would
// share libpulse's recycled memory with the program's.
int PulseDaemon::KillRecordings() {
  int killed = 0;
  if (kind_ == SoundServer::PulseAudio) {
    std::istringstream outputs(Pactl("list short source-outputs"));
    for (std::string line; std::getline(outputs, line);) {
      const std::string index = line.substr(0, line.find('\t'));
      if (!index.empty() && Cli("kill-source-output " + index))
        ++killed;
    }
    return killed;
  }
  std::istringstream outputs(Pactl("list source-outputs"));
  const std::string key = "object.id = \"";
  for (std::string line; std::getline(outputs, line);) {
    const size_t at = line.find(key);
    if (at == std::string::npos)
      continue;
    const std::string node =
        line.substr(at + key.size(), line.find('"', at + key.size()) - at - key.size());
    const pid_t pid = Spawn({"pw-cli", "destroy", node}, dir_ + "/pw-cli.log");
    if (pid > 0 && Reap(pid, std::chrono::milliseconds(3000)))
      ++killed;
  }
  return killed;
}

}  // namespace zorvane::test
