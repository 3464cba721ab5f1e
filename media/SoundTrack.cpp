// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SoundTrack.h"

#include <algorithm>
#include <string>

#include "media/SharedSoundFile.h"
#include "media/VideoError.h"
#include "media/VideoMuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace zorvane {

namespace {

// Frames of the recording read at a time.
constexpr size_t kReadFrames = 4096;

}  // namespace

// Turns the recording's interleaved floats into encoder-sized frames for the muxer. The
// constructor settles the encoder's rate and sample format, then builds the resampler and FIFO to
// match them. EncodeUntil drives the rest: it has Refill top up the FIFO until one encoder frame
// is there, cuts that frame off and sends it stamped with written_. Samples left in the FIFO carry
// over to the next call, so calls with growing times continue the sound without a gap.
SoundTrack::SoundTrack(VideoMuxer& muxer, VideoContainer container,
                       std::shared_ptr<SharedSoundFile> sound)
    : muxer_(muxer), sound_(std::move(sound)), channels_(sound_->FileChannels()) {
  const ContainerCodecs codecs = CodecsFor(container);
  const int fileRate = sound_->FileRate();
  const AVCodec* codec = avcodec_find_encoder_by_name(codecs.audio);
  codec_.reset(avcodec_alloc_context3(codec));
  AVCodecContext& c = *codec_;
  // The file's own rate where the encoder takes it, else 48 kHz.
  int rate = 48000;
  // A null list means the encoder names no rates, so the file's rate is kept. Opus does not list
  // 44100, so such a recording is encoded at 48000.
  if (codec->supported_samplerates != nullptr) {
    for (const int* r = codec->supported_samplerates; *r != 0; ++r)
      if (*r == fileRate)
        rate = fileRate;
  } else {
    rate = fileRate;
  }
  c.sample_rate = rate;
  c.sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  // The encoder's first format is only the fallback; a float format, planar or interleaved,
  // replaces it, and the later one listed wins.
  for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT)
      c.sample_fmt = *f;
  const int outChannels = channels_ == 1 ? 1 : 2;
  av_channel_layout_default(&c.ch_layout, outChannels);
  c.bit_rate = outChannels == 1 ? 96000 : 160000;
  c.time_base = AVRational{1, rate};
  // Must be set before avcodec_open2, since the encoder decides while opening whether its headers
  // go into extradata.
  if (muxer_.WantsGlobalHeader())
    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  CheckAv(avcodec_open2(&c, codec, nullptr),
          std::string("cannot open the ") + codecs.audioName + " encoder");
  stream_ = muxer_.AddStream(&c, "sound stream");

  AVChannelLayout inLayout{};
  av_channel_layout_default(&inLayout, channels_);
  SwrContext* resampler = nullptr;
  const int made = swr_alloc_set_opts2(&resampler, &c.ch_layout, c.sample_fmt, rate, &inLayout,
                                       AV_SAMPLE_FMT_FLT, fileRate, 0, nullptr);
  resampler_.reset(resampler);
  av_channel_layout_uninit(&inLayout);
  // Checked only once the handle owns the resampler and the layout is released, so a throw leaks
  // neither.
  CheckAv(made, "sound resampler");
  CheckAv(swr_init(resampler_.get()), "sound resampler");
  fifo_.reset(av_audio_fifo_alloc(c.sample_fmt, outChannels, 8192));
  frame_.reset(av_frame_alloc());
  readBuffer_.resize(kReadFrames * static_cast<size_t>(channels_));
}

SoundTrack::~SoundTrack() = default;

bool SoundTrack::Refill() {
  if (soundEnded_)
    return false;
  const size_t frames = sound_->ReadFrames(readBuffer_.data(), kReadFrames);
  const auto* in = reinterpret_cast<const uint8_t*>(readBuffer_.data());
  const int inCount = static_cast<int>(frames);
  // An upper bound that includes samples the resampler still holds: 4096 frames from 44100 to
  // 48000 Hz make about 4458, plus that remainder.
  const int room = swr_get_out_samples(resampler_.get(), inCount);
  if (room > 0) {
    AVAudioFifo* fifo = fifo_.get();
    CheckAv(av_audio_fifo_realloc(fifo, av_audio_fifo_size(fifo) + room), "sound buffer");
    // Freed however this ends, a failed step's throw included.
    const AvPtr<AVFrame> scratch(av_frame_alloc());
    if (!scratch)
      throw VideoError("sound buffer: out of memory");
    scratch->format = codec_->sample_fmt;
    scratch->nb_samples = room;
    CheckAv(av_channel_layout_copy(&scratch->ch_layout, &codec_->ch_layout), "sound buffer");
    CheckAv(av_frame_get_buffer(scratch.get(), 0), "sound buffer");
    // At the end of the recording the null input drains the resampler's tail, so this call can add
    // samples although Refill then returns false.
    const int made =
        swr_convert(resampler_.get(), scratch->data, room, frames > 0 ? &in : nullptr, inCount);
    if (made > 0)
      av_audio_fifo_write(fifo, reinterpret_cast<void**>(scratch->data), made);
    CheckAv(made, "resampling the sound");
  }
  if (frames == 0)
    soundEnded_ = true;
  return frames > 0;
}

void SoundTrack::EncodeUntil(double seconds, bool last) {
  if (flushed_)
    return;
  AVCodecContext& c = *codec_;
  AVAudioFifo* fifo = fifo_.get();
  // Whole frames may overshoot the target: 0.5 s at 48000 Hz is 24000 samples, which frames of
  // 1024 pass at 24576.
  const auto target = static_cast<int64_t>(seconds * c.sample_rate);
  const int frameSize = c.frame_size > 0 ? c.frame_size : 1024;
  while (written_ < target) {
    while (av_audio_fifo_size(fifo) < frameSize && Refill()) {
    }
    // Measured again because the Refill that ended the loop may have added the tail.
    const int available = av_audio_fifo_size(fifo);
    if (available == 0 || (available < frameSize && !last))
      break;
    const int count = std::min(frameSize, available);
    AVFrame* sound = frame_.get();
    // The encoder may still hold a reference to the previous samples, so each frame gets new
    // buffers instead of overwriting the old.
    av_frame_unref(sound);
    sound->format = c.sample_fmt;
    sound->nb_samples = count;
    sound->sample_rate = c.sample_rate;
    av_channel_layout_copy(&sound->ch_layout, &c.ch_layout);
    CheckAv(av_frame_get_buffer(sound, 0), "sound buffer");
    av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), count);
    sound->pts = written_;
    written_ += count;
    muxer_.Write(&c, stream_, sound);
    if (count < frameSize)
      break;
  }
  if (last) {
    // A null frame drains the encoder, which accepts no more input afterwards; flushed_ turns
    // later calls into no-ops.
    muxer_.Write(&c, stream_, nullptr);
    flushed_ = true;
  }
}

}  // namespace zorvane
