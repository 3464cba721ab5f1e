// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FailingDisk.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zorvane::test {

namespace {

// FUSE fixes the root's node number. The file's only has to differ from it, and the kernel learns
// it from the FUSE_LOOKUP answer.
constexpr uint64_t kRootNode = FUSE_ROOT_ID;
constexpr uint64_t kFileNode = 2;
// Announced to the kernel as max_write in the FUSE_INIT answer, so the request buffer below, sized
// from it, stays large enough: 131072 + 4096 = 135168 bytes.
constexpr uint32_t kMaxWrite = 128 * 1024;
// The kernel wants room for a whole write and its header in every read.
constexpr size_t kRequestBytes = kMaxWrite + 4096;

}  // namespace

// Each step that fails sets why_ and returns with mounted_ still false and no thread started, so
// the destructor has only the folder left to remove.
FailingDisk::FailingDisk(const std::string& folder, const std::string& name,
                         std::vector<uint8_t> bytes, size_t failFrom)
    : name_(name), bytes_(std::move(bytes)), failFrom_(failFrom) {
  mountPoint_ = folder + "/failing-disk";
  std::error_code error;
  std::filesystem::create_directories(mountPoint_, error);
  fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    why_ = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
    return;
  }
  // The mount hands the kernel this open descriptor as the connection. rootmode is octal and marks
  // the root as a directory.
  const std::string options = "fd=" + std::to_string(fd_) +
                              ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                              ",group_id=" + std::to_string(::getgid());
  if (::mount("zvfailingdisk", mountPoint_.c_str(), "fuse.zvfailingdisk", MS_NOSUID | MS_NODEV,
              options.c_str()) != 0) {
    why_ = std::string("cannot mount a FUSE file system: ") + std::strerror(errno);
    ::close(fd_);
    // Keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
    return;
  }
  mounted_ = true;
  // Started last, because Serve uses fd_ from its first step; requests wait on the device until
  // then.
  server_ = std::thread([this] { Serve(); });
}

// The thread is joined before the device is closed, since Serve polls and reads fd_ until it ends.
FailingDisk::~FailingDisk() {
  if (mounted_)
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
  stop_.store(true);
  if (server_.joinable())
    server_.join();
  // Closing the device ends the connection, should a file still be open.
  if (fd_ >= 0)
    ::close(fd_);
  std::error_code error;
  std::filesystem::remove(mountPoint_, error);
}

void FailingDisk::Serve() {
  std::vector<char> request(kRequestBytes);
  std::vector<char> reply;
  // Sends one reply in a single write, header first. Callers pass a positive errno, which the
  // protocol wants negated; `unique` tells the kernel which request is answered.
  auto answer = [&](const fuse_in_header& in, int error, const void* body, size_t size) {
    fuse_out_header out{};
    out.len = static_cast<uint32_t>(sizeof out + size);
    out.error = -error;
    out.unique = in.unique;
    reply.resize(sizeof out + size);
    std::memcpy(reply.data(), &out, sizeof out);
    if (size > 0)
      std::memcpy(reply.data() + sizeof out, body, size);
    (void)!::write(fd_, reply.data(), reply.size());
  };
  auto attributes = [&](uint64_t node) {
    fuse_attr attr{};
    attr.ino = node;
    if (node == kRootNode) {
      attr.mode = S_IFDIR | 0755;
      attr.nlink = 2;
    } else {
      attr.mode = S_IFREG | 0444;
      attr.nlink = 1;
      attr.size = bytes_.size();
      // Counted in 512-byte units, rounded up: 1000 bytes give (1000 + 511) / 512 = 2.
      attr.blocks = (bytes_.size() + 511) / 512;
    }
    attr.uid = ::getuid();
    attr.gid = ::getgid();
    attr.blksize = 4096;
    return attr;
  };
  while (!stop_.load()) {
    pollfd wait{fd_, POLLIN, 0};
    // The 100 ms limit lets the loop notice stop_ when no request comes.
    if (::poll(&wait, 1, 100) <= 0)
      continue;
    const ssize_t n = ::read(fd_, request.data(), request.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT))
      continue;
    // The cast keeps the comparison signed; unsigned, a result of -1 would pass as a huge length.
    if (n < static_cast<ssize_t>(sizeof(fuse_in_header)))
      return;  // unmounted (ENODEV) or broken
    fuse_in_header in{};
    std::memcpy(&in, request.data(), sizeof in);
    const char* body = request.data() + sizeof in;
    switch (in.opcode) {
      case FUSE_INIT: {
        fuse_init_in init{};
        // A kernel with a shorter fuse_init_in sends fewer bytes; the rest of init stays zero.
        std::memcpy(&init, body, std::min(sizeof init, static_cast<size_t>(n) - sizeof in));
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = std::min<uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = init.max_readahead;
        out.max_write = kMaxWrite;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.time_gran = 1;
        answer(in, 0, &out, sizeof out);
        break;
      }
      case FUSE_LOOKUP: {
        if (in.nodeid != kRootNode || name_ != body) {
          answer(in, ENOENT, nullptr, 0);
          break;
        }
        // The validity times stay zero, so the kernel does not rely on cached names or attributes
        // and asks again.
        fuse_entry_out out{};
        out.nodeid = kFileNode;
        out.generation = 1;
        out.attr = attributes(kFileNode);
        answer(in, 0, &out, sizeof out);
        break;
      }
      case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr = attributes(in.nodeid);
        answer(in, 0, &out, sizeof out);
        break;
      }
      case FUSE_OPEN:
      case FUSE_OPENDIR: {
        fuse_open_out out{};
        out.fh = in.nodeid;
        if (in.opcode == FUSE_OPEN)
          out.open_flags = FOPEN_DIRECT_IO;
        answer(in, 0, &out, sizeof out);
        break;
      }
      case FUSE_READ: {
        fuse_read_in read{};
        std::memcpy(&read, body, sizeof read);
        // With failFrom_ 8192 in a 10000-byte file, a read of 8192 bytes at 4096 gets the 4096
        // good bytes, and the next one, at 8192, gets EIO.
        if (read.offset + read.size > failFrom_ && read.offset < bytes_.size()) {
          // What lies before the bad part is read first; the read that
          // reaches it fails, as a disk's does.
          if (read.offset < failFrom_) {
            answer(in, 0, bytes_.data() + read.offset, failFrom_ - read.offset);
          } else {
            failedReads_.fetch_add(1);
            answer(in, EIO, nullptr, 0);
          }
          break;
        }
        // A read at or past the end gets zero bytes, which means end of file, even though it lies
        // beyond failFrom_.
        const size_t from = std::min<size_t>(read.offset, bytes_.size());
        const size_t size = std::min<size_t>(read.size, bytes_.size() - from);
        answer(in, 0, bytes_.data() + from, size);
        break;
      }
      case FUSE_READDIR:
        // The folder lists as empty; the file is found only by its name, through FUSE_LOOKUP.
        answer(in, 0, nullptr, 0);
        break;
      case FUSE_STATFS: {
        fuse_statfs_out out{};
        out.st.bsize = 4096;
        out.st.namelen = 255;
        answer(in, 0, &out, sizeof out);
        break;
      }
      case FUSE_RELEASE:
      case FUSE_RELEASEDIR:
      case FUSE_FLUSH:
        answer(in, 0, nullptr, 0);
        break;
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        break;  // no answer is expected
      case FUSE_DESTROY:
        answer(in, 0, nullptr, 0);
        return;
      default:
        // Requests that expect a reply would leave their caller waiting without one, so
        // unsupported ones are refused.
        answer(in, ENOSYS, nullptr, 0);
        break;
    }
  }
}

}  // namespace zorvane::test
