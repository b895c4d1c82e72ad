// Online mode of the session: the capture start and stop sequences, live frames through the
// pipeline, Start and Stop while online, the live alarm log, failures and a stream that ends.
// The simulated card runs on a clock the tests drive, so every frame is taken and none dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/engine_thread.h"
#include "app/session.h"
#include "core/data_files.h"
#include "core/ui_sink.h"
#include "detect/alarm.h"
#include "tests/support/clips.h"
#include "tests/support/lockstep_clock.h"
#include "video/simulated_card.h"
#include "video/video_writer.h"

namespace fw {
namespace {

using Clock = std::chrono::steady_clock;
using test::LockstepClock;

constexpr auto kPatience = std::chrono::seconds(20);

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::tm Today() {
  const std::time_t now = std::time(nullptr);
  std::tm date{};
  localtime_r(&now, &date);
  return date;
}

// The start directory is a fresh temporary folder for the test's life: the live log goes there.
class OnlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = StartDirectory();
    folder_ = test::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    SetStartDirectory(folder_ + "/");
  }
  void TearDown() override {
    SetStartDirectory(previous_);
    std::filesystem::remove_all(folder_);
  }

  // Simulated cards on the test's clock; counts the cards made (the card's initialisations).
  void DriveCards(Session& session) {
    session.Capture().SetSourceFactory(
        [this](const CaptureAddress& address, const CaptureOptions&) {
          ++cardsMade_;
          return std::make_unique<SimulatedCard>(address.location, &clock_);
        });
  }
  // Lets the card make one frame and runs it.
  void RunFrames(Session& session, int count) {
    for (int i = 0; i < count; ++i) {
      clock_.Release(1);
      ASSERT_EQ(session.RunCaptureFrame(Clock::now() + kPatience), LiveWait::Frame) << i;
    }
  }
  std::string LiveLog(const std::string& source) const {
    return folder_ + "/" + LiveAlarmLogName(source, Today());
  }

  std::string previous_;
  std::string folder_;
  LockstepClock clock_;
  int cardsMade_ = 0;
};

// A video whose frames alternate between a dark and a light grey square on a still textured
// background: mode 7010 sees grey flicker and alarms once its flicker records have learned.
std::string FlickerClip(const std::string& folder) {
  const std::string path = folder + "/flicker.avi";
  VideoWriter writer;
  EXPECT_TRUE(writer.Open(path, kCaptureWidth, kCaptureHeight, 25, VideoCodec::RawBgr24));
  for (int i = 0; i < 2; ++i) {
    Dib frame;
    frame.CreateSigned(kCaptureWidth, kCaptureHeight, 24, false);
    for (int y = 0; y < kCaptureHeight; ++y) {
      for (int x = 0; x < kCaptureWidth; ++x) {
        const bool square = x >= 100 && x < 140 && y >= 100 && y < 140;
        const int v = square ? (i == 0 ? 60 : 200) : 40 + (x * 7 + y * 13) % 50;
        frame.SetPixelRgb(x, y, static_cast<uint8_t>(v), static_cast<uint8_t>(v),
                          static_cast<uint8_t>(v));
      }
    }
    EXPECT_EQ(writer.Write(frame).message(), "");
  }
  EXPECT_TRUE(writer.Close());
  return path;
}

TEST(LiveAlarmLog, NamesTheSourceAndTheDate) {
  std::tm date{};
  date.tm_year = 2024 - 1900;
  date.tm_mon = 4;
  date.tm_mday = 3;
  const struct {
    const char* source;
    const char* name;
  } cases[] = {
      {"sim:", "sim_2024-05-03.txt"},
      {"sim:/tmp/a b/clip.avi", "sim_tmp_a_b_clip.avi_2024-05-03.txt"},
      {"tcp://127.0.0.1:5000", "tcp_127.0.0.1_5000_2024-05-03.txt"},
      {"rtsp://admin:***@camera/live", "rtsp_admin_camera_live_2024-05-03.txt"},
      {"/dev/video0", "dev_video0_2024-05-03.txt"},
      {"..", "live_2024-05-03.txt"},
      {"://", "live_2024-05-03.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(LiveAlarmLogName(c.source, date), c.name) << c.source;
  // A long name is cut, so that the file name stays far below the system's limit.
  EXPECT_LT(LiveAlarmLogName("http://" + std::string(400, 'x'), date).size(), 140u);
}

TEST_F(OnlineTest, StartCaptureResetsThePanesTheModeAndTheVideo) {
  const std::string clip = test::MakeClip("online_video", 40, 30, 6);
  Session session;
  DriveCards(session);
  ASSERT_TRUE(session.OpenAndPlay(clip));
  ASSERT_TRUE(session.SelectMode(ModeId::Smoke));
  session.Step();
  session.Step();
  // An alarm interval open in the video ends in the video's log where the video stopped.
  session.State().alarmFlag = 1;
  session.State().alarmLogging = true;
  session.State().alarmStartFrame = 1;
  ASSERT_TRUE(session.SetFrameRate(12.9f));

  EXPECT_TRUE(session.ToggleOnline());
  EXPECT_TRUE(session.Online());
  EXPECT_TRUE(session.Capture().IsStreaming());
  EXPECT_EQ(session.Capture().RequestedRate(), 12);  // the rate truncated
  EXPECT_EQ(session.Mode(), ModeId::None);
  EXPECT_EQ(session.State().alarmFlag, 0);
  EXPECT_FALSE(session.State().alarmLogging);
  EXPECT_FALSE(session.LoopExists());
  EXPECT_EQ(ReadText(AlarmLogPath(clip)), "Fire alarm at frame # 1 to 2. \r\n");
  for (const Dib& pane : session.GetPanes().image) {
    EXPECT_EQ(pane.Width(), kCaptureWidth);
    EXPECT_EQ(pane.HeaderHeight(), kCaptureHeight);  // bottom-up
    EXPECT_EQ(pane.GetBitCount(), 24);
  }
  EXPECT_EQ(AlarmLogOf(session.State()), LiveLog("sim:"));
  Snapshot s;
  session.FillSnapshot(s);
  EXPECT_TRUE(s.online);
  EXPECT_EQ(s.frameCount, 100000000);
  EXPECT_EQ(s.frameNumber, 0);
  EXPECT_EQ(s.captureSource, "sim:");
  EXPECT_TRUE(s.captureStreaming);

  // Live frames: the test pattern's bars in the frame pane (white on the left, picture row 0
  // the last memory row), numbered from 0; none is run twice.
  RunFrames(session, 3);
  EXPECT_EQ(session.State().frameNumber, 2);
  const uint8_t* topLeft = session.GetPanes().topLeft().Row(kCaptureHeight - 1);
  EXPECT_NEAR(topLeft[0], 235, 2);
  EXPECT_NEAR(topLeft[2], 235, 2);
  EXPECT_FALSE(session.ProcessCaptureFrame());
  // The slider and the player keys leave live frames alone.
  EXPECT_FALSE(session.GoToFrame(1));
  EXPECT_FALSE(session.StepForward());

  // Offline again: the video comes back where it was, in its own size and log.
  EXPECT_FALSE(session.ToggleOnline());
  EXPECT_FALSE(session.Capture().IsOpen());
  EXPECT_EQ(session.State().videoPath, clip);
  EXPECT_EQ(session.GetPanes().topLeft().Width(), 40);
  EXPECT_EQ(session.GetPanes().topRight().Width(), 40);
  EXPECT_EQ(session.LastReadFrame(), 1);
  EXPECT_EQ(session.Step(), FrameRead::Read);
  EXPECT_EQ(session.LastReadFrame(), 2);
  EXPECT_FALSE(std::filesystem::exists(LiveLog("sim:")));  // no alarm while online
}

// Stop and Start while online stop and restart the same stream without initialising the card
// again; Stop clears the alarm, and a frame that waited when Stop came is not run.
TEST_F(OnlineTest, StopAndStartDriveTheStream) {
  Session session;
  DriveCards(session);
  ASSERT_TRUE(session.StartCapture());
  RunFrames(session, 2);
  clock_.Release(1);
  // Wait until the card has made the frame, without taking it.
  const auto deadline = Clock::now() + kPatience;
  while (session.Capture().Counts().delivered < 3 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  session.State().alarmFlag = 1;
  session.Stop();
  EXPECT_EQ(session.State().alarmFlag, 0);
  EXPECT_FALSE(session.Capture().IsStreaming());
  EXPECT_FALSE(session.ProcessCaptureFrame());
  EXPECT_EQ(session.RunCaptureFrame(Clock::now()), LiveWait::Finished);
  EXPECT_TRUE(session.Start());
  EXPECT_TRUE(session.Capture().IsStreaming());
  RunFrames(session, 2);
  EXPECT_EQ(session.State().frameNumber, 3);  // live frames are counted on over a restart
  EXPECT_EQ(cardsMade_, 1);
  session.StopCapture();
}

// Mode 7010 on a live source: the alarm interval still open when capture goes offline reaches
// the live log of the start directory; a second run of the same source on the same day appends
// to it.
TEST_F(OnlineTest, TheLiveAlarmLogGetsEveryInterval) {
  const std::string clip = FlickerClip(folder_);
  Session session;
  DriveCards(session);
  ASSERT_TRUE(session.SetCaptureAddress("sim:" + clip));
  for (const int frames : {130, 128}) {
    ASSERT_TRUE(session.StartCapture());
    RunFrames(session, 1);  // the frame the mode is selected on
    ASSERT_TRUE(session.SelectMode(ModeId::Smoke));
    RunFrames(session, frames - 1);
    // The flicker records learn over frames 1..125; frame 126 is the first in alarm.
    ASSERT_EQ(session.State().alarmFlag, 1);
    session.StopCapture();
  }
  EXPECT_EQ(ReadText(LiveLog("sim:" + clip)),
            "Fire alarm at frame # 126 to 130. \r\n"
            "Fire alarm at frame # 126 to 128. \r\n");
  EXPECT_FALSE(std::filesystem::exists(AlarmLogPath(clip)));
}

// A card that does not initialise, a device that is not there, a stream that is refused: each
// failure is a message naming the source (the card's own message box for the simulated card),
// the session stays online without a stream, and going offline afterwards is harmless.
TEST_F(OnlineTest, FailuresAreReportedAndLeaveTheSessionOnline) {
  RecordingUiSink sink;
  ScopedUiSink scoped(sink);
  const struct {
    std::string address;
    std::string box;     // the message box
    std::string status;  // how the status text starts
  } cases[] = {
      {"sim:/nonexistent/clip.avi", "can not init DSPs\n", "sim:/nonexistent/clip.avi: "},
      {"/dev/video99", "/dev/video99: no such device", "/dev/video99: no such device"},
      {"tcp://127.0.0.1:9", "tcp://127.0.0.1:9: the stream was refused",
       "tcp://127.0.0.1:9: the stream was refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    sink.Clear();
    Session session;
    ASSERT_TRUE(session.SetCaptureAddress(c.address));
    EXPECT_TRUE(session.ToggleOnline());
    EXPECT_FALSE(session.Capture().IsStreaming());
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text.rfind(c.box, 0), 0u) << sink.Messages()[0].text;
    ASSERT_FALSE(sink.StatusTexts().empty());
    EXPECT_EQ(sink.StatusTexts().back().rfind(c.status, 0), 0u) << sink.StatusTexts().back();
    EXPECT_FALSE(session.ProcessCaptureFrame());
    EXPECT_FALSE(session.ToggleOnline());
    EXPECT_FALSE(session.Online());
  }
  // A name that is no source is refused before anything starts.
  Session session;
  const Result refused = session.SetCaptureAddress("ftp://host/x");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(session.Capture().Address(), "sim:");
}

// A source whose stream ends after a few frames that came faster than they were taken: the
// frames were replaced in the one-slot queue and counted, the end is reported once, and no frame
// follows.
class EndingSource : public CaptureSource {
 public:
  explicit EndingSource(int frames) : CaptureSource("tcp://127.0.0.1:1"), frames_(frames) {}
  ~EndingSource() override { Close(); }
  CaptureParameters Parameters() const override { return {}; }

 protected:
  Result OpenSource() override { return Result::Ok(); }
  Result StartStream(int) override { return Result::Ok(); }
  Grab GrabFrame(uint8_t* frame, Clock::time_point* time) override {
    if (sent_ == frames_) return {Grabbed::Ended, "the stream ended", CaptureFault::Ended};
    std::fill(frame, frame + kCaptureFrameBytes, static_cast<uint8_t>(10 * ++sent_));
    *time = Clock::now();
    return {Grabbed::Frame, {}, CaptureFault::None};
  }
  void Interrupt() override {}
  void StopStream() override {}
  void CloseSource() override {}

 private:
  int frames_;
  int sent_ = 0;
};

TEST_F(OnlineTest, AStreamThatEndsIsReportedOnce) {
  Session session;
  session.Capture().SetSourceFactory([](const CaptureAddress&, const CaptureOptions&) {
    return std::make_unique<EndingSource>(50);
  });
  std::vector<CaptureStatus> reports;
  session.SetCaptureReporter([&](const CaptureStatus& s) { reports.push_back(s); });
  ASSERT_TRUE(session.SetCaptureAddress("tcp://127.0.0.1:1"));
  ASSERT_TRUE(session.StartCapture());
  int run = 0;
  LiveWait wait = LiveWait::Frame;
  for (; wait != LiveWait::Finished && run < 100; ++run) {
    wait = session.RunCaptureFrame(Clock::now() + kPatience);
  }
  EXPECT_EQ(wait, LiveWait::Finished);
  session.HandleCaptureReports();
  const CaptureCounts counts = session.Capture().Counts();
  EXPECT_EQ(counts.delivered, 50);
  EXPECT_EQ(counts.taken + counts.dropped, counts.delivered);
  EXPECT_EQ(counts.taken, run - 1);
  EXPECT_EQ(session.FramesProcessed(), static_cast<uint64_t>(counts.taken));
  // The last frame delivered was run: its luminance is 10 x 50 (mod 256).
  EXPECT_EQ(session.Capture().Buffer()[0], static_cast<uint8_t>(500));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().event, CaptureEvent::Ended);
  EXPECT_EQ(reports.back().text, "tcp://127.0.0.1:1: the stream ended");
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                          [](const CaptureStatus& s) { return s.event == CaptureEvent::Ended; }),
            1);
  EXPECT_FALSE(session.ProcessCaptureFrame());
}

// The engine thread runs live frames as the capture thread delivers them, between commands.
TEST_F(OnlineTest, TheEngineThreadRunsLiveFrames) {
  Session session;
  DriveCards(session);
  std::mutex mutex;
  std::condition_variable published;
  {
    EngineThread engine(session);
    engine.SetPublishListener([&] { published.notify_all(); });
    bool streaming = false;
    engine.Call([&](Session& s) { streaming = s.ToggleOnline() && s.Capture().IsStreaming(); });
    ASSERT_TRUE(streaming);
    // One frame at a time: a frame that came while the engine was busy would replace the one
    // waiting.
    Snapshot front;
    for (uint64_t frames = 1; frames <= 5; ++frames) {
      clock_.Release(1);
      const auto deadline = Clock::now() + kPatience;
      while (front.framesProcessed != frames && Clock::now() < deadline) {
        std::unique_lock lock(mutex);
        published.wait_for(lock, std::chrono::milliseconds(20));
        engine.TakeSnapshot(front);
      }
      ASSERT_EQ(front.framesProcessed, frames);
    }
    EXPECT_EQ(front.frameNumber, 4);
    EXPECT_TRUE(front.online);
    EXPECT_EQ(front.frameCount, 100000000);
    EXPECT_EQ(front.panes[0].Width(), kCaptureWidth);
    engine.Call([](Session& s) { s.ToggleOnline(); });
    engine.Call([](Session& s) { EXPECT_FALSE(s.Online()); });
  }
}

}  // namespace
}  // namespace fw
