// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's sound capture over the spectrum core: it owns the
// recorder while capture runs, feeds its blocks into the sample buffer
// (BlockArrived) and turns its messages into rows (DataReady) and error
// boxes. The window itself supplies its handle, its mouse-poll timer, the
// view window's freeze box and message boxes through the hooks below.
//
// Threads: everything here runs on the GUI thread, except the data event the
// recorder calls on the capture thread (BlockArrived with the recorder's byte
// total).

#include <string>

#include "audio/SpectrumState.h"
#include "audio/WaveRec.h"

namespace zorvane {

class SpectrumCapture : public SpectrumState {
 public:
  static constexpr const char* kOpenFailedText = "Nelze otevřít vstupní zařízení";
  static constexpr const char* kErrorCaption = "Error";
  static constexpr const char* kErrorTextPrefix = "Error-RecordObject: ";

  // Who starts capture: the user (the start / stop switch, a source chosen,
  // the display's set-up), or the window bringing it back by itself after
  // its source was lost and its box shown.
  enum class CaptureStart { User, ComingBack };

  SpectrumCapture() = default;
  // Closes a recorder still running before the sample buffer goes.
  ~SpectrumCapture() override;

  // Creates, configures and opens the recorder unless one exists: 44100 Hz
  // mono, five buffers of 4096 bytes, the default input, messages to this
  // window. A device that cannot be opened is reported with a box, and the
  // reason the source gives on standard error; with OpenInBackground that
  // comes when the recorder's open-failed message arrives. A start that is
  // coming back shows no box and prints nothing when the open fails: the
  // user has had the box of the loss, and CaptureNotBackYet tries again.
  void StartCapture(CaptureStart how = CaptureStart::User);
  // Closes the recorder if one exists, its messages detached first; it frees
  // itself and RecorderClosed runs before this returns.
  void StopCapture();
  // The start / stop switch.
  void TlStartClick();
  // While nothing of the capture is seen (the window is hidden, unmapped or
  // minimised), the recorder's sound may come several blocks at a time:
  // every block still makes its row, with fewer wake-ups. For the running
  // recorder and every later one.
  void SetCaptureRelaxed(bool relaxed);
  // The recorder's close event: forget it, poll the mouse by timer again.
  void RecorderClosed(TWaveRec* sender);
  // WM_RECORDER_ERROR: close the recorder (messages detached first), then
  // show "Error-RecordObject: <code>" (through ShowSourceLostBox for a lost
  // source).
  void RecorderError(WPARAM code);
  // The last WM_RECORDER_OPEN_FAILED of a background open: close the
  // recorder, then report as a failed StartCapture does.
  void RecorderOpenFailed();
  // WM_RECORDER_END: the file has played to its end; capture stops without
  // a box and the history keeps its last picture.
  void RecorderEnded();
  // Routes the recorder's messages: WM_RECORDER_ERROR to RecorderError,
  // WM_RECORDER_DATA to DataReady, WM_RECORDER_END to RecorderEnded, with
  // OpenInBackground the open-failed messages to RecorderOpenFailed. False
  // for any other message.
  bool HandleRecorderMessage(uint32_t message, WPARAM wParam);

  // The running recorder, or none. It frees itself on close.
  TWaveRec* Recorder = nullptr;
  // The recorder opens its device in the background (TWaveRec::
  // OpenInBackground), so starting capture never waits for the sound server.
  bool OpenInBackground = false;

 protected:
  // What the window provides.
  virtual HWND WindowHandle() const = 0;
  virtual void SetMousePollTimer(bool enabled) = 0;
  // Unchecks the view window's freeze box, which clears Frozen.
  virtual void UncheckFreezeBox() = 0;
  // A modal box with the error icon and one OK button.
  virtual void ShowErrorBox(const std::string& caption, const std::string& text) = 0;
  // The same box for a source lost while recording; a window that brings
  // capture back by itself starts watching for the source once it is closed.
  virtual void ShowSourceLostBox(const std::string& caption, const std::string& text) {
    ShowErrorBox(caption, text);
  }
  // A start that was coming back could not open its source (the recorder
  // is closed and forgotten by now): the window watches on and tries again.
  // Called only after StartCapture(CaptureStart::ComingBack).
  virtual void CaptureNotBackYet() {}

  bool RecorderExists() const override { return Recorder != nullptr; }
  // The recorder's data event, cleared and set again around a grid-size
  // change. Clearing returns only once no BlockArrived runs or can start.
  void DetachBlockHandler() override;
  void AttachBlockHandler() override;

 private:
  bool captureRelaxed_ = false;
  // The running recorder was started by CaptureStart::ComingBack.
  bool comingBack_ = false;
};

}  // namespace zorvane
