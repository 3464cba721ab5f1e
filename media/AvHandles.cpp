// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/AvHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace zorvane {

// Frees each FFmpeg object with the library's function for its type, as AvPtr's deleter. Where
// that function takes a pointer's address, it nulls only the local parameter, not the unique_ptr's
// own copy.
void AvFree::operator()(AVAudioFifo* fifo) const {
  av_audio_fifo_free(fifo);
}

void AvFree::operator()(AVCodecContext* codec) const {
  avcodec_free_context(&codec);
}

void AvFree::operator()(AVFrame* frame) const {
  av_frame_free(&frame);
}

void AvFree::operator()(SwrContext* resampler) const {
  swr_free(&resampler);
}

void AvFree::operator()(SwsContext* scaler) const {
  sws_freeContext(scaler);
}

}  // namespace zorvane
