// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SpectrumCapture.h"

#include <cstdio>

#include "base/PrintableText.h"
#include "platform/wavein/CzechReasons.h"

namespace zorvane {

namespace {

constexpr const char* kApplicationTitle = "Zorvane";

// The reason goes to standard error as the source gives it (its control
// characters escaped), for whoever started the program from a terminal;
// the box says it in Czech.
void PrintFailure(const char* what, const std::string& reason) {
  std::fprintf(stderr, "zorvane: %s%s%s\n", what, reason.empty() ? "" : ": ",
               PrintableText(reason).c_str());
}

std::string ReasonInBox(const std::string& reason) {
  return reason.empty() ? std::string() : CzechReason(reason);
}

}  // namespace

SpectrumCapture::~SpectrumCapture() {
  // The window's part of this object is already gone, so RecorderClosed must
  // not run; the recorder is closed and forgotten here instead.
  if (Recorder) {
    TWaveRec* recorder = Recorder;
    Recorder = nullptr;
    recorder->OnClose = nullptr;
    recorder->DetachWindow();
    recorder->Close();
  }
}

void SpectrumCapture::StartCapture(CaptureStart how) {
  if (Recorder)
    return;
  comingBack_ = how == CaptureStart::ComingBack;
  UncheckFreezeBox();
  ClearSampleBuffer();
  ResetHistory();

  Recorder = new TWaveRec(WindowHandle(), true);
  Recorder->DeviceId = WAVE_MAPPER;
  Recorder->OnClose = [this](TWaveRec* sender) { RecorderClosed(sender); };
  Recorder->SetFormatCode(WAVE_FORMAT_4M16);
  Recorder->SetBufferSize(kBlockBytes);
  // Five buffers: room for a relaxed delivery's four blocks at a time.
  Recorder->SetBufferCount(5);
  Recorder->SetRelaxedDelivery(captureRelaxed_);
  Recorder->OpenInBackground = OpenInBackground;
  AttachBlockHandler();

  if (Recorder->Open()) {
    SetMousePollTimer(false);
  } else if (comingBack_) {
    // The recorder has freed itself and RecorderClosed has forgotten it,
    // in this branch and the next.
    comingBack_ = false;
    CaptureNotBackYet();
  } else {
    // The recorder has freed itself and RecorderClosed has forgotten it.
    const std::string reason = WaveInOpenFailure();
    PrintFailure("cannot open the sound input", reason);
    ShowErrorBox(kApplicationTitle, kOpenFailedText, ReasonInBox(reason));
  }
}

void SpectrumCapture::RecorderOpenFailed() {
  if (!Recorder)
    return;
  const std::string reason = Recorder->OpenFailure();
  Recorder->DetachWindow();
  Recorder->Close();
  // A server that lists the source again may still refuse a stream on it
  // for a moment (PipeWire does, now and then): not a new failure to box.
  if (comingBack_) {
    comingBack_ = false;
    CaptureNotBackYet();
    return;
  }
  PrintFailure("cannot open the sound input", reason);
  ShowErrorBox(kApplicationTitle, kOpenFailedText, ReasonInBox(reason));
}

void SpectrumCapture::StopCapture() {
  comingBack_ = false;
  if (!Recorder)
    return;
  // What the recorder reports while it closes is about the capture being
  // left: a capture started next (the start / stop switch) must not get it.
  Recorder->DetachWindow();
  Recorder->Close();
}

void SpectrumCapture::SetCaptureRelaxed(bool relaxed) {
  captureRelaxed_ = relaxed;
  if (Recorder)
    Recorder->SetRelaxedDelivery(relaxed);
}

void SpectrumCapture::TlStartClick() {
  if (Recorder)
    StopCapture();
  else
    StartCapture();
}

void SpectrumCapture::RecorderClosed(TWaveRec*) {
  Recorder = nullptr;
  SetMousePollTimer(true);
}

void SpectrumCapture::RecorderError(WPARAM code) {
  std::string reason;
  // A file's read error says which file, after how long and what failed.
  std::string failure;
  if (Recorder) {
    if (code == kRecErrSourceLost) {
      reason = Recorder->LossReason();
      failure = Recorder->OpenFailure();
    }
    Recorder->DetachWindow();
    Recorder->Close();
  }
  const std::string text = kErrorTextPrefix + std::to_string(code);
  if (code == kRecErrSourceLost) {
    if (!failure.empty())
      PrintFailure("the sound input failed", failure);
    else
      PrintFailure("the sound input was lost", reason);
    ShowSourceLostBox(kErrorCaption, text, ReasonInBox(failure.empty() ? reason : failure));
  } else {
    ShowErrorBox(kErrorCaption, text, {});
  }
}

void SpectrumCapture::RecorderEnded() {
  if (Recorder) {
    Recorder->DetachWindow();
    Recorder->Close();
  }
}

bool SpectrumCapture::HandleRecorderMessage(uint32_t message, WPARAM wParam) {
  if (message == WM_RECORDER_END) {
    RecorderEnded();
    return true;
  }
  if (message == WM_RECORDER_ERROR) {
    RecorderError(wParam);
    return true;
  }
  if (message == WM_RECORDER_DATA) {
    DataReady();
    return true;
  }
  if (message == WM_RECORDER_OPEN_FAILED && OpenInBackground) {
    if (wParam == 1)
      RecorderOpenFailed();
    return true;
  }
  return false;
}

void SpectrumCapture::DetachBlockHandler() {
  Recorder->ClearOnData();
}

void SpectrumCapture::AttachBlockHandler() {
  TWaveRec* recorder = Recorder;
  recorder->SetOnData([this, recorder](const void* data) {
    BlockArrived(data, recorder->BytesTotal.load(std::memory_order_relaxed));
  });
}

}  // namespace zorvane
