#include "video/stream_capture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/clips.h"

namespace fw {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kClipFrames = 60;

// An MPEG-TS clip made once per test program: frame i is grey 10 x i (mod 256).
const std::vector<uint8_t>& ClipBytes() {
  static const std::vector<uint8_t> bytes = [] {
    const std::string dir = test::TempDir("stream_clip");
    const std::string path = dir + "/clip.ts";
    VideoWriter writer;
    EXPECT_EQ(writer.Open(path, 176, 144, 25, VideoCodec::Mpeg4).message(), "");
    Dib frame;
    for (int i = 0; i < kClipFrames; ++i) {
      test::PaintFrame(frame, 176, 144, i);
      EXPECT_EQ(writer.Write(frame).message(), "");
    }
    EXPECT_EQ(writer.Close().message(), "");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(dir);
    return data;
  }();
  return bytes;
}

// How a served connection ends. A reset waits until the test allows it (after the source has
// opened the stream), as the data in flight would otherwise be lost with it.
enum class Ending { Close, Reset, StaySilent };

struct Serving {
  size_t bytes;  // of the clip, from its start
  Ending ending;
};

// A sender on a loopback port: each accepted connection gets the next serving of the list.
// A silent connection stays open until the server is destroyed. Nothing waits for ever.
class LoopbackSender {
 public:
  explicit LoopbackSender(std::vector<Serving> servings, const std::vector<uint8_t>& data = {})
      : servings_(std::move(servings)), data_(data.empty() ? ClipBytes() : data) {
    listener_ = BoundSocket(&port_);
    EXPECT_EQ(::listen(listener_, 4), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackSender() {
    quit_ = true;
    thread_.join();
    for (const int s : open_) ::close(s);
    ::close(listener_);
  }
  std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
  void AllowReset() { resetAllowed_ = true; }

  // A socket bound to a free loopback port.
  static int BoundSocket(int* port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return s;
  }

 private:
  void Serve() {
    for (const Serving& serving : servings_) {
      int client = -1;
      while (client < 0 && !quit_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) == 1) client = ::accept(listener_, nullptr, nullptr);
      }
      if (client < 0) return;
      const size_t n = std::min(serving.bytes, data_.size());
      for (size_t sent = 0; sent < n && !quit_;) {
        const ssize_t k = ::send(client, data_.data() + sent, n - sent, MSG_NOSIGNAL);
        if (k <= 0) break;
        sent += static_cast<size_t>(k);
      }
      if (serving.ending == Ending::StaySilent) {
        open_.push_back(client);
        continue;
      }
      if (serving.ending == Ending::Reset) {
        while (!resetAllowed_ && !quit_) std::this_thread::sleep_for(milliseconds(2));
        const linger hard{1, 0};  // closing sends a reset instead of the end of the stream
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      }
      ::close(client);
    }
  }

  std::vector<Serving> servings_;
  std::vector<uint8_t> data_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> quit_{false};
  std::atomic<bool> resetAllowed_{false};
  std::vector<int> open_;
  std::thread thread_;
};

// Status reports as they come from the capture thread, each with the number of frames the
// source had delivered when it came.
class StatusLog {
 public:
  struct Report : CaptureStatus {
    int64_t delivered = 0;
  };
  CaptureListener Listener(CaptureSource& source) {
    return {nullptr, [this, &source](const CaptureStatus& s) {
              std::lock_guard lock(mutex_);
              reports_.push_back({s, source.Frames().Counts().delivered});
              changed_.notify_all();
            }};
  }
  // Waits (at most a minute) until the `nth` report of this kind has come; returns it.
  Report WaitFor(CaptureEvent event, int nth = 1) {
    std::unique_lock lock(mutex_);
    Report found{{event, CaptureFault::None, "(none within a minute)"}, 0};
    changed_.wait_for(lock, std::chrono::minutes(1), [&] {
      int seen = 0;
      for (const Report& r : reports_) {
        if (r.event == event && ++seen == nth) {
          found = r;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<Report> Reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
};

CaptureOptions QuickOptions() {
  CaptureOptions options;
  options.openTimeout = milliseconds(3000);
  options.readTimeout = milliseconds(300);
  options.firstRetryDelay = milliseconds(10);
  options.maxRetryDelay = milliseconds(40);
  return options;
}

// Opens and starts the source, reporting to the log, and takes its first frame.
void StartAndTakeFirst(StreamCapture& source, StatusLog& log) {
  source.SetListener(log.Listener(source));
  const Result opened = source.Open();
  ASSERT_TRUE(opened.ok()) << opened.message();
  ASSERT_TRUE(source.Start(25).ok());
  CapturedFrame frame;
  ASSERT_EQ(source.Frames().WaitTake(frame, Clock::now() + std::chrono::minutes(1)),
            FrameSlot::Wait::Frame);
}

// Takes frames until capture finishes, letting the sender reset the connection after the first;
// returns the luma of the last one at a point away from the clip's square.
int DrainToTheEnd(StreamCapture& source, LoopbackSender& sender) {
  int grey = -1;
  CapturedFrame frame;
  const auto deadline = Clock::now() + std::chrono::minutes(1);
  while (source.Frames().WaitTake(frame, deadline) == FrameSlot::Wait::Frame) {
    grey = frame.data[150 * kCaptureWidth + 200];
    sender.AllowReset();
  }
  return grey;
}

// A stream that ends, drops or falls silent: the pictures that came are delivered, then one
// report ends capture with a message naming the stream and what happened. No hang.
TEST(StreamCaptureTest, StreamThatEndsOrDropsEndsCaptureWithItsOwnMessage) {
  const size_t all = ClipBytes().size();
  struct Case {
    Serving serving;
    std::string message;
    bool whole;  // every picture of the clip arrives
  };
  const Case cases[] = {
      {{all, Ending::Close}, "the stream ended", true},
      {{all / 2, Ending::Close}, "the stream ended", false},
      {{all / 2, Ending::Reset}, "the stream dropped (Connection reset by peer)", false},
      {{all / 2, Ending::StaySilent}, "no picture for 0.3 s", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LoopbackSender sender({c.serving});
    StreamCapture source(sender.Url(), QuickOptions());
    StatusLog log;
    source.SetListener(log.Listener(source));
    const Result opened = source.Open();
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(source.Parameters().inputWidth, 176);
    EXPECT_EQ(source.Parameters().format, "mpeg4");
    ASSERT_TRUE(source.Start(25).ok());
    const int lastGrey = DrainToTheEnd(source, sender);
    const StatusLog::Report ended = log.WaitFor(CaptureEvent::Ended);
    EXPECT_EQ(ended.text, sender.Url() + ": " + c.message);
    EXPECT_EQ(ended.fault, CaptureFault::Ended);
    EXPECT_FALSE(source.IsStreaming());
    const int64_t delivered = source.Frames().Counts().delivered;
    if (c.whole) {
      EXPECT_EQ(delivered, kClipFrames);
      EXPECT_NEAR(lastGrey, 10 * (kClipFrames - 1) % 256, 2);
    } else {
      EXPECT_GT(delivered, 0);
      EXPECT_LT(delivered, kClipFrames);
    }
    source.Close();
  }
}

// When asked, a dropped stream is opened again: the loss, each attempt and the return are
// reported, and frames flow again.
TEST(StreamCaptureTest, DroppedStreamReconnectsWhenAsked) {
  const size_t all = ClipBytes().size();
  LoopbackSender sender({{all / 2, Ending::Reset}, {all, Ending::Close}});
  CaptureOptions options = QuickOptions();
  options.reconnect = true;
  options.readTimeout = milliseconds(60000);
  StreamCapture source(sender.Url(), options);
  StatusLog log;
  ASSERT_NO_FATAL_FAILURE(StartAndTakeFirst(source, log));
  sender.AllowReset();
  const StatusLog::Report lost = log.WaitFor(CaptureEvent::Lost);
  EXPECT_EQ(lost.text, sender.Url() + ": the stream dropped (Connection reset by peer)");
  const StatusLog::Report attempt = log.WaitFor(CaptureEvent::Reconnecting);
  EXPECT_EQ(attempt.text, sender.Url() + ": reconnecting in 0.01 s (attempt 1)");
  // The second connection serves the whole clip and closes: every picture arrives, then the
  // loss is reported again.
  const StatusLog::Report secondLoss = log.WaitFor(CaptureEvent::Lost, 2);
  EXPECT_EQ(secondLoss.text, sender.Url() + ": the stream ended");
  const std::vector<StatusLog::Report> reports = log.Reports();
  std::vector<CaptureEvent> events;
  for (const StatusLog::Report& r : reports) events.push_back(r.event);
  events.resize(5);
  const std::vector<CaptureEvent> expected = {CaptureEvent::Streaming, CaptureEvent::Lost,
                                              CaptureEvent::Reconnecting, CaptureEvent::Streaming,
                                              CaptureEvent::Lost};
  ASSERT_EQ(events, expected);
  EXPECT_EQ(reports[0].text, sender.Url() + ": streaming");
  EXPECT_EQ(reports[3].text, sender.Url() + ": reconnected");
  EXPECT_EQ(secondLoss.delivered - (reports[3].delivered - 1), kClipFrames);
  source.Stop();  // while reconnecting: the attempt in progress gives up at once
  EXPECT_FALSE(source.IsStreaming());
}

// Stop returns at once while the source waits for a silent sender or between reconnection
// attempts, however long the timeouts are.
TEST(StreamCaptureTest, StopNeverWaitsForTheSender) {
  const size_t all = ClipBytes().size();
  for (const Ending ending : {Ending::StaySilent, Ending::Close}) {
    LoopbackSender sender({{all / 2, ending}});
    CaptureOptions options;
    options.reconnect = true;
    options.firstRetryDelay = std::chrono::hours(1);
    options.readTimeout = std::chrono::hours(1);
    StreamCapture source(sender.Url(), options);
    StatusLog log;
    ASSERT_NO_FATAL_FAILURE(StartAndTakeFirst(source, log));
    if (ending == Ending::Close) log.WaitFor(CaptureEvent::Reconnecting);
    source.Stop();
    EXPECT_FALSE(source.IsStreaming());
    source.Close();
  }
}

// Streams that cannot be opened: each failure has its kind and a message naming the stream.
TEST(StreamCaptureTest, StreamsThatCannotOpenSayWhy) {
  int closedPort = 0;
  const int bound = LoopbackSender::BoundSocket(&closedPort);  // bound, never listening
  const std::string refusedUrl = "tcp://127.0.0.1:" + std::to_string(closedPort);
  LoopbackSender silent({{0, Ending::StaySilent}});
  const std::string text = "this is not a video stream, just some words.\n";
  LoopbackSender garbage({{100000, Ending::Close}}, std::vector<uint8_t>(text.begin(), text.end()));
  struct Case {
    std::string url;
    CaptureFault fault;
    std::string message;
  };
  const Case cases[] = {
      {refusedUrl, CaptureFault::Refused, "the stream was refused (Connection refused)"},
      {silent.Url(), CaptureFault::Refused, "no answer within 0.4 s"},
      {garbage.Url(), CaptureFault::WrongFormat,
       "not a video stream (Invalid data found when processing input)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CaptureOptions options = QuickOptions();
    options.openTimeout = milliseconds(400);
    StreamCapture source(c.url, options);
    const Result opened = source.Open();
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.message(), c.url + ": " + c.message);
    EXPECT_EQ(source.Fault(), c.fault);
    EXPECT_FALSE(source.Start(25).ok());
  }
  ::close(bound);
}

TEST(StreamCaptureTest, PasswordsOfUrlsAreHidden) {
  const std::pair<std::string, std::string> cases[] = {
      {"rtsp://admin:secret@10.0.0.5:554/live", "rtsp://admin:***@10.0.0.5:554/live"},
      {"rtsp://admin@10.0.0.5/live", "rtsp://admin@10.0.0.5/live"},
      {"http://host/path?a=b@c:d", "http://host/path?a=b@c:d"},
      {"https://u:p:q@host", "https://u:***@host"},
      {"tcp://127.0.0.1:5000", "tcp://127.0.0.1:5000"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(RedactUrl(url), shown) << url;
  EXPECT_EQ(StreamCapture("rtsp://a:b@h/x").Name(), "rtsp://a:***@h/x");
}

}  // namespace
}  // namespace fw
