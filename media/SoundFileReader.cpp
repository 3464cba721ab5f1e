// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SoundFileReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "media/StreamWindow.h"

namespace zorvane {

namespace {

using Clock = std::chrono::steady_clock;

// A source that is not a regular file and sends nothing for this long has ended.
constexpr auto kStreamTimeout = std::chrono::seconds(1);
// Frames of the file decoded at a time; with at most SF_MAX_CHANNELS (1024)
// channels that is 4 MB at most, a few kB for ordinary files.
constexpr sf_count_t kChunkFrames = 1024;
// Resampled samples kept between two reads.
constexpr size_t kOutputChunk = 4096;

}  // namespace

int16_t ToPcm16(float sample) {
  if (std::isnan(sample))
    return 0;
  // Clipped in float first, so the conversion to an integer is always defined.
  const float scaled = std::clamp(sample * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<int16_t>(std::nearbyint(scaled));
}

// The bytes libsndfile reads, through its virtual I/O.
struct SoundFileReader::Source {
  virtual ~Source() = default;
  virtual sf_count_t Length() = 0;
  virtual sf_count_t Seek(sf_count_t offset, int whence) = 0;
  virtual sf_count_t ReadBytes(void* to, sf_count_t count) = 0;
  virtual sf_count_t Tell() = 0;
  // Why the source itself failed (libsndfile's own message is vaguer).
  std::string error;
  // A read of the source failed (EIO from a bad disk, say): the sound stops
  // there, though it has not ended.
  bool readFailed = false;
};

namespace {

sf_count_t SeekTarget(sf_count_t offset, int whence, sf_count_t position, sf_count_t length) {
  switch (whence) {
    case SEEK_SET:
      return offset;
    case SEEK_CUR:
      return position + offset;
    case SEEK_END:
      return length + offset;
    default:
      return -1;
  }
}

// A regular file by its descriptor, read and seeked as usual.
class FileSource final : public SoundFileReader::Source {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { ::close(fd_); }

  sf_count_t Length() override {
    struct stat info {};
    return ::fstat(fd_, &info) == 0 ? static_cast<sf_count_t>(info.st_size) : 0;
  }
  sf_count_t Seek(sf_count_t offset, int whence) override { return ::lseek(fd_, offset, whence); }
  sf_count_t ReadBytes(void* to, sf_count_t count) override {
    sf_count_t done = 0;
    while (done < count) {
      const ssize_t n =
          ::read(fd_, static_cast<char*>(to) + done, static_cast<size_t>(count - done));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        if (n < 0) {
          error = std::strerror(errno);
          readFailed = true;
        }
        break;
      }
      done += n;
    }
    return done;
  }
  sf_count_t Tell() override { return ::lseek(fd_, 0, SEEK_CUR); }

 private:
  const int fd_;
};

// Anything else (a pipe, a FIFO, standard input, a character device) through
// a bounded window that lets the header parsers seek back within what they
// read (StreamWindow.h); a stream quiet for kStreamTimeout has ended.
class StreamSource final : public SoundFileReader::Source {
 public:
  explicit StreamSource(int fd) : fd_(fd), window_(fd, kStreamTimeout) {}
  ~StreamSource() override { ::close(fd_); }

  sf_count_t Length() override { return window_.Length(); }
  sf_count_t Seek(sf_count_t offset, int whence) override { return window_.Seek(offset, whence); }
  sf_count_t ReadBytes(void* to, sf_count_t count) override {
    const sf_count_t n = window_.Read(to, count);
    if (n < count && !window_.Error().empty()) {
      error = window_.Error();
      readFailed = window_.ReadFailed();
    }
    return n;
  }
  sf_count_t Tell() override { return window_.Tell(); }

 private:
  const int fd_;
  StreamWindow window_;
};

class MemorySource final : public SoundFileReader::Source {
 public:
  MemorySource(const void* bytes, size_t size)
      : bytes_(static_cast<const char*>(bytes)), size_(static_cast<sf_count_t>(size)) {}

  sf_count_t Length() override { return size_; }
  sf_count_t Seek(sf_count_t offset, int whence) override {
    const sf_count_t target = SeekTarget(offset, whence, position_, size_);
    if (target < 0 || target > size_)
      return -1;
    return position_ = target;
  }
  sf_count_t ReadBytes(void* to, sf_count_t count) override {
    const sf_count_t n =
        std::clamp<sf_count_t>(size_ - position_, 0, std::max<sf_count_t>(count, 0));
    if (n > 0)
      std::memcpy(to, bytes_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  sf_count_t Tell() override { return position_; }

 private:
  const char* const bytes_;
  const sf_count_t size_;
  sf_count_t position_ = 0;
};

SoundFileReader::Source* SourceOf(void* user) {
  return static_cast<SoundFileReader::Source*>(user);
}

SF_VIRTUAL_IO kVirtualIo{
    [](void* user) { return SourceOf(user)->Length(); },
    [](sf_count_t offset, int whence, void* user) { return SourceOf(user)->Seek(offset, whence); },
    [](void* to, sf_count_t count, void* user) { return SourceOf(user)->ReadBytes(to, count); },
    [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
    [](void* user) { return SourceOf(user)->Tell(); },
};

}  // namespace

struct SoundFileReader::Decoder {
  ~Decoder() {
    if (resampler)
      soxr_delete(resampler);
    if (file)
      sf_close(file);
  }

  // Decodes the next chunk of the file into `mono`; false at its end.
  bool ReadChunk() {
    monoLength = monoPosition = 0;
    const sf_count_t got = sf_readf_float(file, frames.data(), kChunkFrames);
    if (got <= 0)
      return false;
    if (sink)
      sink(frames.data(), static_cast<size_t>(got), info.channels);
    const int channels = info.channels;
    for (sf_count_t i = 0; i < got; ++i) {
      const float* frame = frames.data() + i * channels;
      float sum = 0.0f;
      for (int c = 0; c < channels; ++c)
        sum += std::isfinite(frame[c]) ? frame[c] : 0.0f;
      mono[static_cast<size_t>(i)] = sum / static_cast<float>(channels);
    }
    framesRead += got;
    monoLength = static_cast<size_t>(got);
    return true;
  }

  // Refills `output` with the next samples at the output rate; false once
  // the sound is over.
  bool Refill() {
    outputLength = outputPosition = 0;
    while (outputLength == 0) {
      if (monoPosition == monoLength && !inputEnded)
        inputEnded = !ReadChunk();
      if (!resampler) {
        if (monoPosition == monoLength)
          return false;
        std::copy(mono.begin() + static_cast<std::ptrdiff_t>(monoPosition),
                  mono.begin() + static_cast<std::ptrdiff_t>(monoLength), output.begin());
        outputLength = monoLength - monoPosition;
        monoPosition = monoLength;
        break;
      }
      size_t consumed = 0, produced = 0;
      soxr_error_t error;
      if (monoPosition < monoLength)
        error = soxr_process(resampler, mono.data() + monoPosition, monoLength - monoPosition,
                             &consumed, output.data(), output.size(), &produced);
      else
        // The input is over: what the filter still holds comes out.
        error =
            soxr_process(resampler, nullptr, 0, nullptr, output.data(), output.size(), &produced);
      if (error || (consumed == 0 && produced == 0 && monoPosition == monoLength))
        return false;
      monoPosition += consumed;
      outputLength = produced;
    }
    return true;
  }

  std::unique_ptr<Source> source;
  FrameSink sink;
  SNDFILE* file = nullptr;
  SF_INFO info{};
  soxr_t resampler = nullptr;
  std::vector<float> frames;  // one chunk, interleaved as in the file
  std::vector<float> mono;    // the chunk mixed down
  size_t monoPosition = 0, monoLength = 0;
  std::vector<float> output;  // resampled, not yet read
  size_t outputPosition = 0, outputLength = 0;
  bool inputEnded = false;
  sf_count_t framesRead = 0;
};

SoundFileReader::SoundFileReader(int outputRate) : outputRate_(outputRate) {}
SoundFileReader::~SoundFileReader() = default;

bool SoundFileReader::Open(const std::string& path) {
  Close();
  // "-" is standard input, read through a descriptor of its own.
  const bool standardInput = path == "-";
  const int fd = standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                               : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    failure_ = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    failure_ = path + " is a folder, not a sound file";
    ::close(fd);
    return false;
  }
  const std::string name = standardInput ? "standard input" : path;
  stream_ = !S_ISREG(info.st_mode) || ::lseek(fd, 0, SEEK_CUR) != 0;
  if (!stream_) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return OpenSource(std::make_unique<FileSource>(fd), name);
  }
  // A stream, or standard input redirected from a file already part read:
  // from where it stands. The window waits with poll, so the descriptor
  // must not block (standard input shares its mode with the process that
  // gave it; a FIFO was opened so).
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return OpenSource(std::make_unique<StreamSource>(fd), name);
}

bool SoundFileReader::OpenMemory(const void* bytes, size_t size) {
  Close();
  stream_ = false;
  return OpenSource(std::make_unique<MemorySource>(bytes, size), "the sound in memory");
}

bool SoundFileReader::OpenSource(std::unique_ptr<Source> source, const std::string& name) {
  auto decoder = std::make_unique<Decoder>();
  decoder->source = std::move(source);
  decoder->sink = sink_;
  decoder->file = sf_open_virtual(&kVirtualIo, SFM_READ, &decoder->info, decoder->source.get());
  name_ = name;
  readFailed_ = false;
  auto fail = [&](const std::string& why) {
    failure_ = name + ": " + why;
    return false;
  };
  if (!decoder->file)
    return fail(!decoder->source->error.empty() ? decoder->source->error : sf_strerror(nullptr));
  const SF_INFO& info = decoder->info;
  if (info.channels < 1)
    return fail("the file has no channels");
  if (info.samplerate < kMinFileRate || info.samplerate > kMaxFileRate)
    return fail("the sample rate " + std::to_string(info.samplerate) + " Hz is outside " +
                std::to_string(kMinFileRate) + " to " + std::to_string(kMaxFileRate) + " Hz");
  // Floating-point files hold full scale as 1.0 and may go beyond it: those
  // samples are clipped at the end, not wrapped.
  sf_command(decoder->file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  decoder->frames.resize(static_cast<size_t>(kChunkFrames * info.channels));
  decoder->mono.resize(static_cast<size_t>(kChunkFrames));
  decoder->output.resize(kOutputChunk);
  if (info.samplerate != outputRate_) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    decoder->resampler =
        soxr_create(info.samplerate, outputRate_, 1, &error, &io, &quality, &runtime);
    if (!decoder->resampler)
      return fail(std::string("cannot resample: ") + (error ? error : "unknown error"));
  }
  // The first samples, so that a file that opens really holds sound.
  if (!decoder->Refill())
    return fail(!decoder->source->error.empty() ? decoder->source->error
                                                : "the file holds no sound");
  decoder_ = std::move(decoder);
  failure_.clear();
  return true;
}

void SoundFileReader::Close() {
  decoder_.reset();
}

bool SoundFileReader::IsOpen() const {
  return decoder_ != nullptr;
}

void SoundFileReader::SetFrameSink(FrameSink sink) {
  sink_ = std::move(sink);
  if (decoder_)
    decoder_->sink = sink_;
}

size_t SoundFileReader::Read(int16_t* out, size_t count) {
  if (!decoder_)
    return 0;
  Decoder& d = *decoder_;
  size_t done = 0;
  while (done < count) {
    if (d.outputPosition == d.outputLength && !d.Refill()) {
      // A read that failed is no end, whatever the decoder makes of it.
      if (d.source->readFailed && !readFailed_) {
        readFailed_ = true;
        char when[32];
        std::snprintf(when, sizeof when, "%.1f s",
                      static_cast<double>(d.framesRead) / d.info.samplerate);
        failure_ = name_ + ": read error after " + when + ": " + d.source->error;
      }
      // The end: did the file say it held more?
      if (failure_.empty() && d.info.frames > 0 && d.framesRead < d.info.frames)
        failure_ = "the file is damaged or cut short after " +
                   std::to_string(d.framesRead / d.info.samplerate) + " s" +
                   (d.source->error.empty() ? "" : " (" + d.source->error + ")");
      break;
    }
    const size_t n = std::min(count - done, d.outputLength - d.outputPosition);
    for (size_t i = 0; i < n; ++i)
      out[done + i] = ToPcm16(d.output[d.outputPosition + i]);
    d.outputPosition += n;
    done += n;
  }
  return done;
}

bool SoundFileReader::Rewind() {
  if (!decoder_)
    return false;
  Decoder& d = *decoder_;
  // Opened afresh rather than seeked: some decoders (Opus) give other samples
  // after a seek to the start than from a fresh start.
  if (d.source->Seek(0, SEEK_SET) != 0)
    return false;
  sf_close(d.file);
  SF_INFO info{};
  d.file = sf_open_virtual(&kVirtualIo, SFM_READ, &info, d.source.get());
  if (!d.file || info.channels != d.info.channels || info.samplerate != d.info.samplerate) {
    decoder_.reset();
    return false;
  }
  sf_command(d.file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  if (d.resampler)
    soxr_clear(d.resampler);
  d.monoPosition = d.monoLength = d.outputPosition = d.outputLength = 0;
  d.inputEnded = false;
  d.framesRead = 0;
  d.source->readFailed = false;
  d.source->error.clear();
  readFailed_ = false;
  failure_.clear();
  return true;
}

int SoundFileReader::FileRate() const {
  return decoder_ ? decoder_->info.samplerate : 0;
}

int SoundFileReader::FileChannels() const {
  return decoder_ ? decoder_->info.channels : 0;
}

int64_t SoundFileReader::FileFrames() const {
  return decoder_ ? static_cast<int64_t>(decoder_->info.frames) : 0;
}

}  // namespace zorvane
