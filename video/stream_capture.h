// Network streams through FFmpeg: rtsp:// (over TCP unless asked otherwise), http://, https://,
// tcp:// and udp:// URLs, any container and codec FFmpeg reads. Pictures arrive at the sender's
// rate. Every blocking step is bounded by an interrupt callback (the open timeout, the read
// timeout, Stop and Cancel), so a silent or vanished sender never hangs capture. When asked,
// a dropped stream is opened again after a delay that doubles up to a limit, each step reported.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "video/capture_converter.h"
#include "video/capture_source.h"

namespace fw {

// The URL with the password of its user part hidden ("rtsp://admin:***@camera/live"), for
// messages, status texts and file names.
std::string RedactUrl(std::string_view url);

class StreamCapture final : public CaptureSource {
 public:
  StreamCapture(std::string url, CaptureOptions options = {});
  ~StreamCapture() override;

  CaptureParameters Parameters() const override;

 protected:
  Result OpenSource() override;
  Result StartStream(int framesPerSecond) override;
  Grab GrabFrame(uint8_t* frame, Clock::time_point* time) override;
  void Interrupt() override;
  void StopStream() override;
  void CloseSource() override;

 private:
  struct Input;  // FFmpeg state, kept out of this header
  struct Attempt {
    std::unique_ptr<Input> input;
    CaptureFault fault = CaptureFault::None;
    std::string problem;
  };

  Attempt Connect();
  // A picture, the end of the stream or a problem; reads and decodes as needed.
  Grab NextPicture(uint8_t* frame);
  // Opens the stream again after growing delays until it answers or capture is stopped.
  Grab Reconnect();
  // Sleeps for the delay unless interrupted; false when interrupted.
  bool Pause(std::chrono::milliseconds delay);
  void SetParameters(const Input& input);

  std::string url_;
  CaptureOptions options_;
  std::unique_ptr<Input> input_;
  CaptureConverter converter_;
  Clock::time_point lastPicture_{};

  std::atomic<bool> interrupted_{false};
  std::mutex pauseMutex_;
  std::condition_variable pauseWake_;

  mutable std::mutex parametersMutex_;  // the capture thread updates them on a reconnection
  CaptureParameters parameters_;
};

}  // namespace fw
