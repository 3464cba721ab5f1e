// SPDX-License-Identifier: GPL-3.0-or-later
// The video render's plan: the options a command line gives (every setting
// at its start-up value unless named, every value's form and range checked),
// the clock that says which history rows a frame shows and when the motion
// steps, and the progress line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/video/RenderOptions.h"
#include "app/video/VideoTiming.h"

namespace zorvane {
namespace {

// Runs argument lists through the parser and checks the action, the options or the error text,
// then checks the frame, block and motion arithmetic against numbers worked by hand. Parse puts
// the program name in front, as argv has it, so the tests list only the arguments that matter. The
// timing functions get their frame number, rate or elapsed time as arguments, so no test waits on
// a real clock. The motion pacer is asked about frames in ascending order.
RenderCommandLine Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "zorvane");
  return ParseRenderCommandLine(arguments);
}

TEST(RenderOptionsTest, DefaultsAreTheStartUpSettings) {
  const RenderCommandLine line = Parse({"--render", "song.flac", "--output", "song.mp4"});
  // Stops the test on a parse error and prints it, rather than letting each option below fail in
  // turn.
  ASSERT_EQ(line.action, RenderCommandLine::Action::Render) << line.error;
  const RenderOptions& o = line.options;
  EXPECT_EQ(o.input, "song.flac");
  EXPECT_EQ(o.output, "song.mp4");
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(o.fps, 30);
  EXPECT_EQ(o.grid, 24);
  EXPECT_FALSE(o.surface);
  EXPECT_TRUE(o.columns);
  EXPECT_TRUE(o.colours);
  EXPECT_EQ(o.startBin, 2);
  EXPECT_EQ(o.levelShift, 0);
  EXPECT_FALSE(o.logAmplitude);
  EXPECT_FALSE(o.logFrequency);
  EXPECT_FALSE(o.autoLevel);
  EXPECT_FALSE(o.labels);
  // Width and height are compared with a default-built SceneControls, so a new default there needs
  // no change here; the other knobs are pinned to numbers.
  const SceneControls start;
  EXPECT_EQ(o.controls.TiltKnob, 300);
  EXPECT_EQ(o.controls.TurnKnob, -100);
  EXPECT_EQ(o.controls.DistanceKnob, 100);
  EXPECT_EQ(o.controls.WidthKnob, start.WidthKnob);
  EXPECT_EQ(o.controls.HeightKnob, start.HeightKnob);
  EXPECT_FALSE(o.controls.Motion);
  EXPECT_TRUE(o.controls.Lighting);
  EXPECT_EQ(o.controls.PrimitiveItem, 2);
  EXPECT_FALSE(o.force);
  EXPECT_FALSE(o.quiet);
}

// Mixes the two forms, "--fps=60" and "--grid 64", and puts --output first and --render last, so
// order must not matter. The values -200 and -20 start with a dash and must still be read as
// values of the option before them.
TEST(RenderOptionsTest, EverySwitchAndValue) {
  const RenderCommandLine line = Parse({"--output=v.webm",
                                        "--size",
                                        "1280x720",
                                        "--fps=60",
                                        "--grid",
                                        "64",
                                        "--surface",
                                        "--no-columns",
                                        "--motion",
                                        "--white",
                                        "--wireframe",
                                        "--no-lighting",
                                        "--flat",
                                        "--no-colors",
                                        "--transparency",
                                        "--primitive",
                                        "line",
                                        "--tilt",
                                        "970",
                                        "--turn",
                                        "-200",
                                        "--distance=300",
                                        "--column-width",
                                        "30",
                                        "--height",
                                        "0",
                                        "--start-bin",
                                        "200",
                                        "--level-shift",
                                        "-20",
                                        "--log",
                                        "--frequency-axis=log",
                                        "--auto-level",
                                        "--labels",
                                        "--force",
                                        "--quiet",
                                        "--render",
                                        "in.wav"});
  ASSERT_EQ(line.action, RenderCommandLine::Action::Render) << line.error;
  const RenderOptions& o = line.options;
  EXPECT_EQ(o.input, "in.wav");
  EXPECT_EQ(o.output, "v.webm");
  EXPECT_EQ(o.width, 1280);
  EXPECT_EQ(o.height, 720);
  EXPECT_EQ(o.fps, 60);
  EXPECT_EQ(o.grid, 64);
  EXPECT_TRUE(o.surface);
  EXPECT_FALSE(o.columns);
  EXPECT_TRUE(o.controls.Motion);
  EXPECT_TRUE(o.controls.WhiteBackground);
  EXPECT_TRUE(o.controls.Wireframe);
  EXPECT_FALSE(o.controls.Lighting);
  EXPECT_TRUE(o.controls.FlatShading);
  EXPECT_FALSE(o.colours);
  EXPECT_TRUE(o.controls.Transparency);
  // "line" is item 1; without the option the item is 2, as the defaults test shows.
  EXPECT_EQ(o.controls.PrimitiveItem, 1);
  EXPECT_EQ(o.controls.TiltKnob, 970);
  EXPECT_EQ(o.controls.TurnKnob, -200);
  EXPECT_EQ(o.controls.DistanceKnob, 300);
  EXPECT_EQ(o.controls.WidthKnob, 30);
  // Zero is a value like any other here, not a sign that the option was left out.
  EXPECT_EQ(o.controls.HeightKnob, 0);
  EXPECT_EQ(o.startBin, 200);
  EXPECT_EQ(o.levelShift, -20);
  // The two logarithmic settings are separate: --log sets the amplitude, --frequency-axis=log the
  // frequency.
  EXPECT_TRUE(o.logAmplitude);
  EXPECT_TRUE(o.logFrequency);
  EXPECT_TRUE(o.autoLevel);
  EXPECT_TRUE(o.labels);
  EXPECT_TRUE(o.force);
  EXPECT_TRUE(o.quiet);
}

// Both ends of each range are accepted, and a capital X separates a size as well as a small one.
// The cases just outside are in the next test.
TEST(RenderOptionsTest, SizesAndRatesAtTheirLimits) {
  for (const char* size : {"320x240", "3840x2160", "1920X1080"})
    EXPECT_EQ(Parse({"--render", "a", "--output", "b.mp4", "--size", size}).action,
              RenderCommandLine::Action::Render)
        << size;
  for (const char* fps : {"24", "120"})
    EXPECT_EQ(Parse({"--render", "a", "--output", "b.mp4", "--fps", fps}).action,
              RenderCommandLine::Action::Render)
        << fps;
}

TEST(RenderOptionsTest, WrongCommandLinesSayWhy) {
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  // Each case breaks one rule, so the fragment shows which check spoke. 318 and 3842 are even, so
  // they fail on range alone; 641x480 is within range and fails on being odd. 23 and 121 lie one
  // step beyond the accepted rates.
  const std::vector<Case> cases = {
      {{"--render", "a.wav"}, "--output OUTPUT"},
      {{"--output", "b.mp4"}, "needs an INPUT"},
      {{"--render"}, "needs a value"},
      {{"--render", "a", "--output", "b.mp4", "--size", "318x240"}, "outside 320x240"},
      {{"--render", "a", "--output", "b.mp4", "--size", "3842x2160"}, "outside"},
      {{"--render", "a", "--output", "b.mp4", "--size", "641x480"}, "even"},
      {{"--render", "a", "--output", "b.mp4", "--size", "640*480"}, "WIDTHxHEIGHT"},
      {{"--render", "a", "--output", "b.mp4", "--fps", "23"}, "from 24 to 120"},
      {{"--render", "a", "--output", "b.mp4", "--fps", "121"}, "from 24 to 120"},
      {{"--render", "a", "--output", "b.mp4", "--fps", "30.5"}, "whole number"},
      {{"--render", "a", "--output", "b.mp4", "--grid", "1"}, "from 2 to 64"},
      {{"--render", "a", "--output", "b.mp4", "--tilt", "49"}, "from 50 to 970"},
      {{"--render", "a", "--output", "b.mp4", "--primitive", "quad"}, "point, line or triangle"},
      {{"--render", "a", "--output", "b.mp4", "--frequency-axis", "mel"}, "linear or log"},
      {{"--render", "a", "--output", "b.mp4", "--frequency-axis"}, "needs a value"},
      {{"--render", "a", "--output", "b.mp4", "--surface=yes"}, "takes no value"},
      {{"--render", "a", "--output", "b.mp4", "--loop"}, "unknown option '--loop'"},
      {{"--render", "a", "--output", "b.mp4", "extra"}, "unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    const RenderCommandLine line = Parse(c.arguments);
    EXPECT_EQ(line.action, RenderCommandLine::Action::Error) << c.says;
    EXPECT_NE(line.error.find(c.says), std::string::npos) << line.error;
    // The message must stay on a single line, whichever check produced it.
    EXPECT_EQ(line.error.find('\n'), std::string::npos) << "one line: " << line.error;
  }
}

TEST(RenderOptionsTest, HelpAndRecognition) {
  // Help wins even where --render would expect its value, and although no output is named.
  EXPECT_EQ(Parse({"--render", "--help"}).action, RenderCommandLine::Action::Help);
  EXPECT_TRUE(IsRenderCommandLine({"zorvane", "--input", "x", "--render", "a"}));
  EXPECT_TRUE(IsRenderCommandLine({"zorvane", "--render=a"}));
  EXPECT_FALSE(IsRenderCommandLine({"zorvane", "--input", "a.wav"}));
  // After a bare "--" the word --render is an ordinary argument and no longer asks for a render.
  EXPECT_FALSE(IsRenderCommandLine({"zorvane", "--", "--render"}));
  // The help names every option the parser takes.
  const std::string help = RenderUsageText("zorvane");
  // This list is kept by hand: a new option is checked against the help only once it is added
  // here.
  for (const char* option :
       {"--size",      "--fps",          "--grid",      "--surface",        "--no-columns",
        "--motion",    "--white",        "--wireframe", "--no-lighting",    "--flat",
        "--no-colors", "--transparency", "--primitive", "--tilt",           "--turn",
        "--distance",  "--column-width", "--height",    "--start-bin",      "--level-shift",
        "--log",       "--force",        "--quiet",     "--frequency-axis", "--auto-level",
        "--labels"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

// The count is samples * fps / rate, rounded up: 132300 * 30 / 44100 is exactly 90, and one more
// sample makes 91. The 24-hour case needs int64_t in the test as well, since 192000 * 86400 is
// about 16.6 billion, beyond a 32-bit int.
TEST(VideoTimingTest, FrameCountCoversTheWholeRecording) {
  EXPECT_EQ(VideoFrameCount(44100 * 3, 44100, 30), 90);
  EXPECT_EQ(VideoFrameCount(44100 * 3 + 1, 44100, 30), 91);  // a sample more needs a frame
  EXPECT_EQ(VideoFrameCount(48000 * 10, 48000, 24), 240);
  EXPECT_EQ(VideoFrameCount(22050, 44100, 25), 13);  // 12.5 frames: 13
  // An empty recording still gets one frame, so the count is never zero here.
  EXPECT_EQ(VideoFrameCount(0, 44100, 30), 1);
  EXPECT_EQ(VideoFrameCount(1, 44100, 120), 1);
  // 24 hours at 192 kHz and 120 fps does not overflow.
  EXPECT_EQ(VideoFrameCount(int64_t{192000} * 86400, 192000, 120), int64_t{120} * 86400);
}

// The count is n * 44100 / (fps * 2048), rounded down, so a block appears only once it has ended.
// At 24 fps a frame lasts 41.7 ms, less than a block, so two blocks cannot end within one frame.
// The hour's 108000 frames give 77519 whole blocks, which shows that rounding does not build up.
TEST(VideoTimingTest, FrameNShowsTheBlocksEndedByNOverFps) {
  // A block is 2048 / 44100 = 46.44 ms.
  EXPECT_EQ(BlocksBeforeFrame(0, 30), 0);
  EXPECT_EQ(BlocksBeforeFrame(1, 30), 0);    // 33.3 ms
  EXPECT_EQ(BlocksBeforeFrame(2, 30), 1);    // 66.7 ms
  EXPECT_EQ(BlocksBeforeFrame(30, 30), 21);  // 1 s = 21.53 blocks
  EXPECT_EQ(BlocksBeforeFrame(3, 60), 1);    // 50 ms
  EXPECT_EQ(BlocksBeforeFrame(2, 60), 0);    // 33.3 ms
  // At every rate from 24 fps up, a frame adds at most one row, as live.
  for (int fps : {24, 25, 30, 50, 60, 100, 120})
    for (int64_t n = 1; n < 10000; ++n)
      ASSERT_LE(BlocksBeforeFrame(n, fps) - BlocksBeforeFrame(n - 1, fps), 1) << fps << " " << n;
  // And over an hour no row is lost or gained.
  EXPECT_EQ(BlocksBeforeFrame(30 * 3600, 30), 44100 * 3600 / 2048);
}

TEST(VideoTimingTest, MotionStepsAsTheFrameTimerAllows) {
  struct Case {
    int fps;
    int stepsInOneSecond;
  };
  // At most once per 16 ms: every frame up to 62 fps, then every second or
  // third frame as the display's frames fall.
  for (const Case& c :
       {Case{24, 24}, Case{30, 30}, Case{60, 60}, Case{62, 62}, Case{100, 50}, Case{120, 60}}) {
    // A new pacer for each rate, so that no step from the rate before counts.
    MotionPacer pacer(c.fps);
    int steps = 0;
    // As many frames as the rate make one second. At 100 fps frames are 10 ms apart: frame 1 is
    // too early, frame 2 steps at 20 ms, and so on, which gives 50.
    for (int64_t n = 0; n < c.fps; ++n)
      steps += pacer.StepsAfter(n) ? 1 : 0;
    EXPECT_EQ(steps, c.stepsInOneSecond) << c.fps << " fps";
  }
  // The calls go in frame order, because the answer for frame 2 is measured from the step at frame
  // 0, not from frame 1.
  MotionPacer pacer(120);
  EXPECT_TRUE(pacer.StepsAfter(0));   // the first frame steps
  EXPECT_FALSE(pacer.StepsAfter(1));  // 8.3 ms later
  EXPECT_TRUE(pacer.StepsAfter(2));   // 16.7 ms later
}

// Time left is the elapsed time scaled by frames still to do over frames done: 100 of 10000 frames
// in 10 s leave 9900 at 0.1 s each, 990 s or 16:30.
TEST(VideoTimingTest, ProgressLine) {
  // With no frame done and no time elapsed there is no speed to work from, so dashes stand in for
  // both figures.
  EXPECT_EQ(ProgressLine(0, 300, 30, 0.0),
            "  0% [........................] 0/300 frames     -- real time  --:-- left");
  // 150 frames of 30 fps (5 s of video) in 2 s: 2.5x, as long again left.
  EXPECT_EQ(ProgressLine(150, 300, 30, 2.0),
            " 50% [############............] 150/300 frames    2.5x real time  0:02 left");
  // 300 frames at 30 fps are 10 s of video, made in 4 s: 2.5x. The bar has 24 places, all filled
  // here and 12 at the halfway point.
  EXPECT_EQ(ProgressLine(300, 300, 30, 4.0),
            "100% [########################] 300/300 frames    2.5x real time  0:00 left");
  // Minutes left.
  EXPECT_EQ(ProgressLine(100, 10000, 30, 10.0).find("16:30 left") != std::string::npos, true);
}

}  // namespace
}  // namespace zorvane
