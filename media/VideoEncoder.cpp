// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/VideoEncoder.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace zorvane {

namespace {

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct Codecs {
  const char* format;  // libavformat's name
  const char* video;   // encoder names
  const char* videoName;
  const char* audio;
  const char* audioName;
};

Codecs CodecsFor(VideoContainer container) {
  switch (container) {
    case VideoContainer::Mp4:
      return {"mp4", "libx264", "H.264", "aac", "AAC"};
    case VideoContainer::Matroska:
      return {"matroska", "libx264", "H.264", "aac", "AAC"};
    case VideoContainer::WebM:
      break;
  }
  return {"webm", "libvpx-vp9", "VP9", "libopus", "Opus"};
}

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

std::optional<VideoContainer> ContainerForPath(const std::string& path) {
  const std::string ending = Lower(std::filesystem::path(path).extension().string());
  if (ending == ".mp4")
    return VideoContainer::Mp4;
  if (ending == ".mkv")
    return VideoContainer::Matroska;
  if (ending == ".webm")
    return VideoContainer::WebM;
  return std::nullopt;
}

std::string MissingEncoders(VideoContainer container) {
  const Codecs codecs = CodecsFor(container);
  for (auto [name, what] :
       {std::pair{codecs.video, codecs.videoName}, std::pair{codecs.audio, codecs.audioName}})
    if (avcodec_find_encoder_by_name(name) == nullptr)
      return std::string("this FFmpeg has no ") + what + " encoder (" + name + ")";
  if (av_guess_format(codecs.format, nullptr, nullptr) == nullptr)
    return std::string("this FFmpeg cannot write ") + codecs.format + " files";
  return {};
}

std::string DescribeContainer(VideoContainer container) {
  const Codecs codecs = CodecsFor(container);
  const char* name = container == VideoContainer::Mp4        ? "MP4"
                     : container == VideoContainer::Matroska ? "Matroska"
                                                             : "WebM";
  return std::string(codecs.videoName) + " + " + codecs.audioName + " in " + name;
}

// ---------------------------------------------------------------------------
// The FFmpeg side: muxer, the two encoders, the scaler, the sound file with
// its resampler. Encoder thread only, after the constructor.

struct VideoEncoder::Output {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVStream* videoStream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;

  AVCodecContext* audio = nullptr;
  AVStream* audioStream = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* sound = nullptr;
  SNDFILE* file = nullptr;
  SF_INFO info{};
  std::vector<float> readBuffer;
  int64_t soundWritten = 0;  // samples at the encoder's rate sent so far
  bool fileEnded = false;
  bool soundFlushed = false;
  int width = 0, height = 0, fps = 0;
  // Written in pieces of a second (MP4 fragments, Matroska clusters), each
  // flushed to the file whole: `playableBytes` is where the last one ends,
  // `headerBytes` where the header does.
  std::string path;
  int64_t headerBytes = 0, playableBytes = 0;
  int64_t piecesWritten = 0;

  ~Output() {
    if (file != nullptr)
      sf_close(file);
    av_audio_fifo_free(fifo);
    swr_free(&resampler);
    av_frame_free(&sound);
    avcodec_free_context(&audio);
    av_frame_free(&picture);
    sws_freeContext(scaler);
    avcodec_free_context(&video);
    av_packet_free(&packet);
    if (format != nullptr) {
      if (format->pb != nullptr)
        avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  void Check(int code, const std::string& what) const {
    if (code < 0)
      throw VideoError(what + ": " + ErrorText(code));
  }

  void OpenVideo(const Codecs& codecs, VideoContainer container) {
    const AVCodec* codec = avcodec_find_encoder_by_name(codecs.video);
    video = avcodec_alloc_context3(codec);
    video->width = width;
    video->height = height;
    video->time_base = AVRational{1, fps};
    video->framerate = AVRational{fps, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = fps * 2;
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_SMPTE170M;
    video->color_primaries = AVCOL_PRI_SMPTE170M;
    video->color_trc = AVCOL_TRC_SMPTE170M;
    AVDictionary* options = nullptr;
    if (container == VideoContainer::WebM) {
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, "row-mt", "1", 0);
      av_dict_set(&options, "crf", "24", 0);
      video->bit_rate = 0;
    } else {
      av_dict_set(&options, "preset", "veryfast", 0);
      av_dict_set(&options, "crf", "20", 0);
    }
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0)
      video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(video, codec, &options);
    av_dict_free(&options);
    Check(opened, std::string("cannot open the ") + codecs.videoName + " encoder");
    videoStream = avformat_new_stream(format, nullptr);
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    Check(avcodec_parameters_from_context(videoStream->codecpar, video), "video stream");

    scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler == nullptr)
      throw VideoError("cannot convert the frames to YUV 4:2:0");
    picture = av_frame_alloc();
    picture->format = video->pix_fmt;
    picture->width = width;
    picture->height = height;
    Check(av_frame_get_buffer(picture, 0), "frame buffer");
  }

  void OpenSound(const Codecs& codecs, const std::string& path) {
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
      throw VideoError("cannot read the sound of '" + path + "': " + sf_strerror(nullptr));
    const AVCodec* codec = avcodec_find_encoder_by_name(codecs.audio);
    audio = avcodec_alloc_context3(codec);
    // The file's own rate where the encoder takes it, else 48 kHz.
    int rate = 48000;
    if (codec->supported_samplerates != nullptr) {
      for (const int* r = codec->supported_samplerates; *r != 0; ++r)
        if (*r == info.samplerate)
          rate = info.samplerate;
    } else {
      rate = info.samplerate;
    }
    audio->sample_rate = rate;
    audio->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE;
         ++f)
      if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT)
        audio->sample_fmt = *f;
    const int outChannels = info.channels == 1 ? 1 : 2;
    av_channel_layout_default(&audio->ch_layout, outChannels);
    audio->bit_rate = outChannels == 1 ? 96000 : 160000;
    audio->time_base = AVRational{1, rate};
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0)
      audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(audio, codec, nullptr),
          std::string("cannot open the ") + codecs.audioName + " encoder");
    audioStream = avformat_new_stream(format, nullptr);
    audioStream->time_base = audio->time_base;
    Check(avcodec_parameters_from_context(audioStream->codecpar, audio), "sound stream");

    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, info.channels);
    const int made = swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, rate,
                                         &inLayout, AV_SAMPLE_FMT_FLT, info.samplerate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    Check(made, "sound resampler");
    Check(swr_init(resampler), "sound resampler");
    fifo = av_audio_fifo_alloc(audio->sample_fmt, outChannels, 8192);
    sound = av_frame_alloc();
    readBuffer.resize(static_cast<size_t>(4096) * static_cast<size_t>(info.channels));
  }

  void Open(const Settings& settings) {
    width = settings.width;
    height = settings.height;
    fps = settings.fps;
    // 4:2:0 pictures come in pairs of rows and columns. Said here, before any
    // encoder is opened: libx264 keeps the parameters of an open it refuses.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0)
      throw VideoError("the size " + std::to_string(width) + "x" + std::to_string(height) +
                       " must have an even width and height");
    if (fps <= 0)
      throw VideoError("the frame rate " + std::to_string(fps) + " is not positive");
    const std::optional<VideoContainer> container = ContainerForPath(settings.path);
    if (!container)
      throw VideoError("'" + settings.path + "' does not end in .mp4, .mkv or .webm");
    if (const std::string missing = MissingEncoders(*container); !missing.empty())
      throw VideoError(missing);
    const Codecs codecs = CodecsFor(*container);
    Check(avformat_alloc_output_context2(&format, nullptr, codecs.format, settings.path.c_str()),
          "cannot make a " + std::string(codecs.format) + " file");
    packet = av_packet_alloc();
    OpenVideo(codecs, *container);
    if (!settings.soundPath.empty())
      OpenSound(codecs, settings.soundPath);
    Check(avio_open(&format->pb, settings.path.c_str(), AVIO_FLAG_WRITE),
          "cannot write '" + settings.path + "'");
    path = settings.path;
    // MP4: a fragment per piece, each with its own index, instead of one
    // index at the end that a killed render never writes (and that grows in
    // memory with the video's length); the header goes out with the first
    // fragment, when the encoders' start delays are known for its edit
    // lists. Matroska closes a cluster at each piece.
    AVDictionary* muxing = nullptr;
    if (*container == VideoContainer::Mp4)
      av_dict_set(&muxing, "movflags", "delay_moov+default_base_moof+frag_custom", 0);
    const int header = avformat_write_header(format, &muxing);
    av_dict_free(&muxing);
    Check(header, "cannot write the header of '" + settings.path + "'");
    FlushPiece(false);
    headerBytes = playableBytes;
  }

  // Ends the piece being written (a fragment, a cluster) and puts it in the
  // file, which then plays up to here.
  void FlushPiece(bool endPiece) {
    if (endPiece)
      Check(av_write_frame(format, nullptr), "writing");
    avio_flush(format->pb);
    Check(format->pb->error, "writing '" + path + "'");
    playableBytes = avio_tell(format->pb);
  }

  // After a failure while writing (a full disk): the file is cut back to
  // its last whole piece, or removed when it holds none.
  void KeepPlayablePart() {
    if (format == nullptr || format->pb == nullptr)
      return;
    avio_closep(&format->pb);
    if (playableBytes > headerBytes)
      (void)!::truncate(path.c_str(), static_cast<off_t>(playableBytes));
    else
      ::unlink(path.c_str());
  }

  // Sends `frame` (null: the end) to `codec` and writes what comes out.
  void Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    Check(avcodec_send_frame(codec, frame), "encoding");
    for (;;) {
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
        return;
      Check(got, "encoding");
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      Check(av_interleaved_write_frame(format, packet), "writing");
    }
  }

  void EncodePicture(const uint8_t* pixels, int64_t index) {
    Check(av_frame_make_writable(picture), "frame buffer");
    const uint8_t* planes[1] = {pixels};
    const int strides[1] = {width * 4};
    sws_scale(scaler, planes, strides, 0, height, picture->data, picture->linesize);
    picture->pts = index;
    Encode(video, videoStream, picture);
    // A piece a second, so a render killed at any moment loses at most that.
    if (index + 1 >= (piecesWritten + 1) * fps) {
      FlushPiece(true);
      ++piecesWritten;
    }
  }

  // Decodes and resamples more of the file into the FIFO; false at its end.
  bool Refill() {
    if (fileEnded)
      return false;
    const sf_count_t frames = sf_readf_float(
        file, readBuffer.data(), static_cast<sf_count_t>(readBuffer.size()) / info.channels);
    const auto* in = reinterpret_cast<const uint8_t*>(readBuffer.data());
    const int inCount = static_cast<int>(frames);
    const int room = swr_get_out_samples(resampler, inCount);
    if (room > 0) {
      Check(av_audio_fifo_realloc(fifo, av_audio_fifo_size(fifo) + room), "sound buffer");
      // Freed however this ends, a failed step's throw included.
      const std::unique_ptr<AVFrame, FrameFree> scratch(av_frame_alloc());
      if (!scratch)
        throw VideoError("sound buffer: out of memory");
      scratch->format = audio->sample_fmt;
      scratch->nb_samples = room;
      Check(av_channel_layout_copy(&scratch->ch_layout, &audio->ch_layout), "sound buffer");
      Check(av_frame_get_buffer(scratch.get(), 0), "sound buffer");
      const int made =
          swr_convert(resampler, scratch->data, room, frames > 0 ? &in : nullptr, inCount);
      if (made > 0)
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(scratch->data), made);
      Check(made, "resampling the sound");
    }
    if (frames <= 0)
      fileEnded = true;
    return frames > 0;
  }

  // Encodes the sound up to `seconds` from the start, or to the end of the
  // file when that comes first. The file's last samples, less than one
  // encoder frame, go in as the final frame (`last`), after which the
  // encoder is flushed.
  void EncodeSoundUntil(double seconds, bool last) {
    if (audio == nullptr || soundFlushed)
      return;
    const auto target = static_cast<int64_t>(seconds * audio->sample_rate);
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    while (soundWritten < target) {
      while (av_audio_fifo_size(fifo) < frameSize && Refill()) {
      }
      const int available = av_audio_fifo_size(fifo);
      if (available == 0 || (available < frameSize && !last))
        break;
      const int count = std::min(frameSize, available);
      av_frame_unref(sound);
      sound->format = audio->sample_fmt;
      sound->nb_samples = count;
      sound->sample_rate = audio->sample_rate;
      av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
      Check(av_frame_get_buffer(sound, 0), "sound buffer");
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), count);
      sound->pts = soundWritten;
      soundWritten += count;
      Encode(audio, audioStream, sound);
      if (count < frameSize)
        break;
    }
    if (last) {
      Encode(audio, audioStream, nullptr);
      soundFlushed = true;
    }
  }

  void Close(int64_t frames) {
    Encode(video, videoStream, nullptr);
    EncodeSoundUntil(static_cast<double>(frames) / fps, true);
    Check(av_write_trailer(format), "writing the index");
    Check(avio_closep(&format->pb), "closing the file");
  }
};

// ---------------------------------------------------------------------------

VideoEncoder::VideoEncoder(const Settings& settings)
    : settings_(settings), output_(std::make_unique<Output>()) {
  // Failures reach the caller as VideoError; FFmpeg's own chatter stays out
  // of the terminal.
  av_log_set_level(AV_LOG_ERROR);
  output_->Open(settings);
  thread_ = std::thread([this] { Run(); });
}

VideoEncoder::~VideoEncoder() {
  try {
    Finish();
  } catch (const VideoError&) {
  }
}

std::vector<uint8_t> VideoEncoder::TakeBuffer() {
  std::lock_guard hold(lock_);
  if (spare_.empty())
    return std::vector<uint8_t>(static_cast<size_t>(settings_.width) * settings_.height * 4);
  std::vector<uint8_t> buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

void VideoEncoder::PushFrame(const uint8_t* topRow, int stride) {
  std::vector<uint8_t> buffer = TakeBuffer();
  const size_t rowBytes = static_cast<size_t>(settings_.width) * 4;
  for (int y = 0; y < settings_.height; ++y)
    std::memcpy(buffer.data() + static_cast<size_t>(y) * rowBytes,
                topRow + static_cast<ptrdiff_t>(y) * stride, rowBytes);
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock hold(lock_);
  changed_.wait(
      hold, [this] { return static_cast<int>(queue_.size()) < kQueueFrames || !failure_.empty(); });
  queueWaitSeconds_ += Seconds(std::chrono::steady_clock::now() - start);
  if (!failure_.empty())
    throw VideoError(failure_);
  queue_.push_back(std::move(buffer));
  ++framesPushed_;
  changed_.notify_all();
}

void VideoEncoder::Run() {
  int64_t index = 0;
  for (;;) {
    std::vector<uint8_t> frame;
    {
      std::unique_lock hold(lock_);
      changed_.wait(hold, [this] { return !queue_.empty() || closing_; });
      if (queue_.empty())
        break;
      frame = std::move(queue_.front());
      queue_.pop_front();
    }
    const auto start = std::chrono::steady_clock::now();
    try {
      output_->EncodeSoundUntil(static_cast<double>(index + 1) / settings_.fps, false);
      output_->EncodePicture(frame.data(), index);
    } catch (const VideoError& error) {
      output_->KeepPlayablePart();
      std::lock_guard hold(lock_);
      failure_ = error.what();
      queue_.clear();
      changed_.notify_all();
      return;
    }
    ++index;
    std::lock_guard hold(lock_);
    encodeSeconds_ += Seconds(std::chrono::steady_clock::now() - start);
    spare_.push_back(std::move(frame));
    changed_.notify_all();
  }
}

void VideoEncoder::Finish() {
  if (finished_)
    return;
  finished_ = true;
  {
    std::lock_guard hold(lock_);
    closing_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable())
    thread_.join();
  std::string failure;
  {
    std::lock_guard hold(lock_);
    failure = failure_;
  }
  if (!failure.empty())
    throw VideoError(failure);
  const auto start = std::chrono::steady_clock::now();
  try {
    output_->Close(framesPushed_);
  } catch (const VideoError&) {
    output_->KeepPlayablePart();
    throw;
  }
  std::lock_guard hold(lock_);
  encodeSeconds_ += Seconds(std::chrono::steady_clock::now() - start);
}

VideoEncoder::Timings VideoEncoder::GetTimings() const {
  std::lock_guard hold(lock_);
  return {encodeSeconds_, queueWaitSeconds_};
}

}  // namespace zorvane
