// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: a disk that fails to read part of a file, as one with a bad
// sector does. A one-file file system served by this process through the
// kernel's FUSE device (no library): reads of the file's bytes before
// `failFrom` give them, reads at or after it fail with EIO. Direct I/O, so
// every read reaches the server and none is served from the page cache.
//
// Mounting needs /dev/fuse and the right to mount (root, or CAP_SYS_ADMIN);
// without them Mounted() is false and Why() says why, for the test to skip.
//
// Threads: made and destroyed on the test's thread; its own thread serves
// the kernel's requests, so the file may be read from any other thread or
// process meanwhile.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::test {

class FailingDisk {
 public:
  // The file `name` holding `bytes`, mounted in a new folder under `folder`.
  FailingDisk(const std::string& folder, const std::string& name, std::vector<uint8_t> bytes,
              size_t failFrom);
  // Unmounts (lazily, should the file still be open) and ends the server.
  ~FailingDisk();
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  // The file's path.
  std::string Path() const { return mountPoint_ + "/" + name_; }
  // Reads that failed so far.
  int FailedReads() const { return failedReads_.load(); }

 private:
  void Serve();

  const std::string name_;
  const std::vector<uint8_t> bytes_;
  const size_t failFrom_;
  std::string mountPoint_;
  std::string why_;
  int fd_ = -1;
  bool mounted_ = false;
  std::atomic<int> failedReads_{0};
  std::atomic<bool> stop_{false};
  std::thread server_;
};

}  // namespace zorvane::test
