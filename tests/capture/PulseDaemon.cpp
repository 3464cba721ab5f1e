#include "tests/capture/PulseDaemon.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

std::vector<int16_t> Sine(double frequency, double amplitude, double seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds * PulseDaemon::kRate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(
        std::lround(amplitude * std::sin(2.0 * std::numbers::pi * frequency *
                                         static_cast<double>(i) / PulseDaemon::kRate)));
  return samples;
}

PulseDaemon::PulseDaemon() {
  char pattern[] = "/tmp/zorvane-pulse-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made)
    return;
  dir_ = made;
  for (const char* sub : {"/runtime", "/state", "/home"})
    mkdir((dir_ + sub).c_str(), 0700);
  const std::string socket = dir_ + "/runtime/native";
  server_ = "unix:" + socket;

  setenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str(), 1);
  setenv("PULSE_RUNTIME_PATH", (dir_ + "/runtime").c_str(), 1);
  setenv("PULSE_STATE_PATH", (dir_ + "/state").c_str(), 1);
  setenv("HOME", (dir_ + "/home").c_str(), 1);
  setenv("PULSE_SERVER", server_.c_str(), 1);
  unsetenv("PULSE_SOURCE");
  unsetenv("PULSE_SINK");

  ready_ = Launch();
}

bool PulseDaemon::Launch() {
  const std::string socket = dir_ + "/runtime/native";
  // -n: no default script; the foreground daemon never exits when idle.
  daemon_ =
      Spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
             "--disable-shm=yes", "--log-target=stderr",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
             "--load=module-cli-protocol-unix socket=" + dir_ + "/runtime/cli",
             "--load=module-null-sink sink_name=" + std::string(kSink) + " rate=44100 channels=1"},
            dir_ + "/daemon.log");
  if (daemon_ <= 0)
    return false;

  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    if (Pactl("info").find("Server Name") != std::string::npos) {
      Pactl(std::string("set-default-source ") + kSink + ".monitor");
      return true;
    }
    int status = 0;
    if (waitpid(daemon_, &status, WNOHANG) == daemon_) {
      daemon_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool PulseDaemon::Restart() {
  Kill();
  ready_ = Launch();
  return ready_;
}

PulseDaemon::~PulseDaemon() {
  for (pid_t player : players_)
    Stop(player);
  Stop(daemon_);
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::string PulseDaemon::Log() const {
  std::ifstream in(dir_ + "/daemon.log");
  std::stringstream text;
  text << in.rdbuf();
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
  execve(program.c_str(), args.data(), environ);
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

bool PulseDaemon::Cli(const std::string& command) {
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
  if (daemon_ <= 0)
    return;
  kill(daemon_, SIGKILL);
  Reap(daemon_, std::chrono::milliseconds(2000));
  daemon_ = -1;
}

void PulseDaemon::Suspend() {
  if (daemon_ > 0)
    kill(daemon_, SIGSTOP);
}

void PulseDaemon::Continue() {
  if (daemon_ > 0)
    kill(daemon_, SIGCONT);
}

}  // namespace zorvane::test
