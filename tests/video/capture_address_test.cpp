#include "video/capture_address.h"

#include <gtest/gtest.h>

#include "video/simulated_card.h"
#include "video/stream_capture.h"
#include "video/v4l2_capture.h"

namespace fw {
namespace {

// Each accepted form gives its kind and location, and the source built for it is of that kind.
TEST(CaptureAddressTest, AcceptedNamesGiveTheirSource) {
  struct Case {
    std::string text;
    CaptureKind kind;
    std::string location;
  };
  const Case cases[] = {
      {"sim:", CaptureKind::Simulated, ""},
      {"sim:clips/fire.avi", CaptureKind::Simulated, "clips/fire.avi"},
      {"sim:/abs/with space.avi", CaptureKind::Simulated, "/abs/with space.avi"},
      {"/dev/video0", CaptureKind::Device, "/dev/video0"},
      {"/dev/video12", CaptureKind::Device, "/dev/video12"},
      {"/dev/v4l/by-id/usb-cam-video-index0", CaptureKind::Device,
       "/dev/v4l/by-id/usb-cam-video-index0"},
      {"rtsp://10.0.0.5:554/live", CaptureKind::Stream, "rtsp://10.0.0.5:554/live"},
      {"RTSP://cam/live", CaptureKind::Stream, "rtsp://cam/live"},
      {"http://host:8080/video.mjpg", CaptureKind::Stream, "http://host:8080/video.mjpg"},
      {"https://host/stream.m3u8", CaptureKind::Stream, "https://host/stream.m3u8"},
      {"tcp://127.0.0.1:5000", CaptureKind::Stream, "tcp://127.0.0.1:5000"},
      {"udp://@239.0.0.1:1234", CaptureKind::Stream, "udp://@239.0.0.1:1234"},
      {"udp://:1234", CaptureKind::Stream, "udp://:1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CaptureAddress address;
    const Result parsed = ParseCaptureAddress(c.text, address);
    ASSERT_TRUE(parsed.ok()) << parsed.message();
    EXPECT_EQ(address.kind, c.kind);
    EXPECT_EQ(address.location, c.location);
    const std::unique_ptr<CaptureSource> source = MakeCaptureSource(address);
    ASSERT_NE(source, nullptr);
    switch (c.kind) {
      case CaptureKind::Simulated:
        EXPECT_NE(dynamic_cast<SimulatedCard*>(source.get()), nullptr);
        EXPECT_EQ(source->Name(), c.text);
        break;
      case CaptureKind::Device:
        EXPECT_NE(dynamic_cast<V4l2Capture*>(source.get()), nullptr);
        break;
      case CaptureKind::Stream:
        EXPECT_NE(dynamic_cast<StreamCapture*>(source.get()), nullptr);
        break;
    }
  }
}

// Anything else is refused with a message that names the text and says what is taken; the
// address keeps what it held.
TEST(CaptureAddressTest, OtherNamesAreRefusedClearly) {
  const std::pair<std::string, std::string> cases[] = {
      {"",
       "no live source given (use sim:, sim:FILE, /dev/videoN or an rtsp, http, https, tcp "
       "or udp URL)"},
      {"clip.avi",
       "clip.avi: not a live source (replay a video file with sim:clip.avi; "
       "otherwise use sim:, sim:FILE, /dev/videoN or an rtsp, http, https, tcp or "
       "udp URL)"},
      {"/dev/sda", "/dev/sda: not a video device name (use /dev/videoN)"},
      {"/dev/video", "/dev/video: not a video device name (use /dev/videoN)"},
      {"/dev/videoX1", "/dev/videoX1: not a video device name (use /dev/videoN)"},
      {"ftp://host/a.ts",
       "ftp://host/a.ts: streams of the ftp kind are not taken (use an rtsp, "
       "http, https, tcp or udp URL)"},
      {"file:///tmp/a.ts",
       "file:///tmp/a.ts: streams of the file kind are not taken (use an "
       "rtsp, http, https, tcp or udp URL)"},
      {"rtsp://", "rtsp://: the URL names no host"},
      {"sim:rtsp://a:b@cam/live",
       "sim:rtsp://a:***@cam/live: the simulated card replays files "
       "(give a stream's URL without sim:)"},
      {"http:///path", "http:///path: the URL names no host"},
      {"ftp://u:pw@host/",
       "ftp://u:***@host/: streams of the ftp kind are not taken (use an "
       "rtsp, http, https, tcp or udp URL)"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    CaptureAddress address{CaptureKind::Device, "/dev/video1"};
    const Result parsed = ParseCaptureAddress(text, address);
    EXPECT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.message(), message);
    EXPECT_EQ(address.location, "/dev/video1");
  }
}

// The default source works on any machine.
TEST(CaptureAddressTest, DefaultSourceOpens) {
  CaptureAddress address{CaptureKind::Device, "x"};
  ASSERT_TRUE(ParseCaptureAddress(kDefaultCaptureAddress, address).ok());
  const std::unique_ptr<CaptureSource> source = MakeCaptureSource(address);
  EXPECT_TRUE(source->Open().ok());
  EXPECT_EQ(source->Parameters().format, "test pattern");
  source->Close();
}

}  // namespace
}  // namespace fw
