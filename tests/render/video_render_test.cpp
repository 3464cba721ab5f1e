// SPDX-License-Identifier: GPL-3.0-or-later
// The render to a video file, as a user runs it: the built program with no
// display at all (no DISPLAY, no WAYLAND_DISPLAY) renders a generated
// recording whose tone steps from one FFT bin to another, and the file is
// read back through libavformat: container and codecs, the frame count and
// the last frame's time to the frame, the sound's length, a frame before the
// step and one after it with red columns at the tone's band, and a frame
// equal within tolerance to what the live main window draws from the same
// history. Every failure that must stop a render before any work gives its
// one line and status 2, and leaves no leak behind under AddressSanitizer;
// SIGINT and SIGTERM leave a file that plays. The recording is opened once
// per render, so it may come on standard input.

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "app/video/VideoTiming.h"
#include "media/SoundFileReader.h"
#include "tests/render/RenderFixture.h"
#include "tests/support/FileOpens.h"
#include "tests/support/RedPixels.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/VideoFile.h"

namespace zorvane {
namespace {

using test::ReadVideoFile;
using test::RedPixels;
using test::VideoFileContents;

// Tones in the middle of FFT bins 8 and 16 (the start bin is 2): bands 6
// and 14 of the grid.
constexpr int kBinA = 8, kBinB = 16;
constexpr int kBandA = kBinA - 2, kBandB = kBinB - 2;
constexpr double kSecondsPerTone = 1.5;
constexpr int kFps = 30;
constexpr int kFrames = 90;      // 3 s
constexpr int kBeforeStep = 40;  // 1.33 s: 28 rows of the first tone
constexpr int kAfterStep = 85;   // 2.83 s: 28 rows of the second
constexpr int kNearStep = 50;    // 1.67 s: the newest 2 rows of the second tone

double BinHz(int bin) {
  return bin * 44100.0 / 4096.0;
}

// A stereo 48 kHz recording (the sound track keeps its rate and channels;
// the picture's 44.1 kHz is resampled from it): the first tone, then the
// second.
void WriteSteppingTone(const std::string& path, double secondsPerTone = kSecondsPerTone) {
  SF_INFO info{};
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  info.samplerate = 48000;
  info.channels = 2;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const auto half = static_cast<size_t>(secondsPerTone * info.samplerate);
  std::vector<float> samples(half * 2 * 2);
  for (size_t i = 0; i < half * 2; ++i) {
    const double hz = i < half ? BinHz(kBinA) : BinHz(kBinB);
    const auto v = static_cast<float>(
        0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / info.samplerate));
    samples[2 * i] = samples[2 * i + 1] = v;
  }
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(half * 2));
  sf_close(file);
}

struct ProgramRun {
  int status = -1;
  QString errors;
};

// Whether the program's leaks are checked: under AddressSanitizer, for runs
// that end before drawing (Mesa keeps memory for the life of the process).
enum class Leaks { Ignored, Checked };

// The built program without any display, as on a headless server; its
// standard input from `standardInput` when given.
QProcess* StartProgram(const QStringList& arguments, Leaks leaks = Leaks::Ignored,
                       const std::string& standardInput = {}) {
  auto* program = new QProcess;
  if (!standardInput.empty())
    program->setStandardInputFile(QString::fromStdString(standardInput));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
    environment.remove(QString::fromLatin1(name));
  const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
  if (leaks == Leaks::Checked && !sanitizer.isEmpty())  // the later option wins
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizer + QStringLiteral(":detect_leaks=1:exitcode=99"));
  program->setProcessEnvironment(environment);
  program->start(QStringLiteral(ZORVANE_PROGRAM), arguments);
  return program;
}

ProgramRun RunProgram(const QStringList& arguments, Leaks leaks = Leaks::Ignored,
                      const std::string& standardInput = {}) {
  std::unique_ptr<QProcess> program(StartProgram(arguments, leaks, standardInput));
  ProgramRun run;
  if (!program->waitForFinished(120000))
    return run;
  run.status = program->exitStatus() == QProcess::NormalExit ? program->exitCode() : -1;
  run.errors = QString::fromUtf8(program->readAllStandardError());
  return run;
}

// The pixel where the middle of the front face of the newest column of
// `band` appears, at the start-up camera over a 24 x 24 grid.
QPoint NewestColumn(int band, int width, int height, float columnHeight) {
  const Matrix4 world = CameraWorldMatrix(kTiltKnobStart, kTurnKnobStart, kDistanceKnobStart,
                                          SpectrumState::DistanceOffsetFor(24));
  const float offset = 11.5f;
  const QPointF p = Project(
      world, MakeVector(static_cast<float>(band) - offset, columnHeight * 0.5f, -offset - 0.2f),
      width, height);
  return p.toPoint();
}

// Red pixels in a box around `at`: `radius` pixels to each side, twice as
// many up and down (a column is tall and narrow).
int RedAround(const QImage& picture, QPoint at, int radius = 3) {
  return RedPixels(
      picture.copy(at.x() - radius, at.y() - 2 * radius, 2 * radius + 1, 4 * radius + 1));
}

class VideoRenderTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    input_ = Path("step.wav");
    WriteSteppingTone(input_);
  }
  std::string Path(const char* name) const {
    return dir_.filePath(QString::fromLatin1(name)).toStdString();
  }
  static QString Q(const std::string& s) { return QString::fromStdString(s); }

  // Feeds the live window the input's blocks that the video had by `frame`,
  // each making its row and the surface's refill, as captured blocks do.
  void FeedLiveWindowUpTo(int64_t frame) {
    SoundFileReader reader;
    ASSERT_TRUE(reader.Open(input_)) << reader.Failure();
    std::vector<int16_t> block(kVideoBlockSamples);
    for (int64_t i = 0; i < BlocksBeforeFrame(frame, kFps); ++i) {
      ASSERT_EQ(reader.Read(block.data(), block.size()), block.size());
      window().StoreBlock(block.data());
      window().MakeNewRow();
      window().FillSurface();
    }
  }

  QTemporaryDir dir_;
  std::string input_;
};

struct Format {
  const char* ending;
  const char* container;
  const char* video;
  const char* audio;
};

TEST_F(VideoRenderTest, Mp4AndWebMHoldEveryFrameAndTheSound) {
  for (const Format& f : {Format{".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
                          Format{".mkv", "matroska,webm", "h264", "aac"},
                          Format{".webm", "matroska,webm", "vp9", "opus"}}) {
    SCOPED_TRACE(f.ending);
    const std::string output = Path("out") + f.ending;
    const ProgramRun run =
        RunProgram({QStringLiteral("--render"), Q(input_), QStringLiteral("--output"), Q(output),
                    QStringLiteral("--size"), QStringLiteral("320x240"), QStringLiteral("--fps"),
                    QString::number(kFps)});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("100% ["))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("90 frames, 3.00 s")))
        << run.errors.toStdString();

    const VideoFileContents video = ReadVideoFile(output, {kBeforeStep, kAfterStep});
    ASSERT_TRUE(video.opened) << video.error;
    EXPECT_EQ(video.container, f.container);
    EXPECT_EQ(video.videoCodec, f.video);
    EXPECT_EQ(video.audioCodec, f.audio);
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    EXPECT_NEAR(video.fps, kFps, 1e-6);
    EXPECT_EQ(video.videoFrames, kFrames);
    // The last frame 89 / 30 s after the first (Matroska's clock counts
    // milliseconds; it may start both streams a sound encoder's priming late).
    EXPECT_NEAR(video.lastFrameSeconds - video.firstFrameSeconds, (kFrames - 1) / double(kFps),
                0.0011);
    EXPECT_LT(video.firstFrameSeconds, 0.025);
    EXPECT_NEAR(video.durationSeconds, 3.0, 0.05);
    // The sound: the whole recording in its two channels (an encoder may add
    // a frame of priming, 21 ms at most).
    EXPECT_NEAR(video.soundSeconds, 3.0, 0.03);
    EXPECT_EQ(video.soundChannels, 2);

    ASSERT_EQ(video.pictures.size(), 2u);
    const QImage& before = video.pictures[0];
    const QImage& after = video.pictures[1];
    // A tone's column is red and several units tall: its lower part is
    // looked at; a quiet column is blue and 0.1 tall.
    const float loud = 3.0f;
    const QPoint a = NewestColumn(kBandA, 320, 240, loud);
    const QPoint b = NewestColumn(kBandB, 320, 240, loud);
    const QPoint quiet = NewestColumn(kBandB, 320, 240, 0.1f);
    EXPECT_GT(RedAround(before, a), 15) << "the first tone's column at " << a.x() << "," << a.y();
    EXPECT_EQ(RedAround(before, quiet, 1), 0) << "the second tone's band is quiet before the step";
    EXPECT_GT(RedAround(after, b), 15) << "the second tone's column at " << b.x() << "," << b.y();
    EXPECT_EQ(RedAround(after, NewestColumn(kBandA, 320, 240, 0.1f), 1), 0)
        << "the first tone's band is quiet after the step";
  }
}

TEST_F(VideoRenderTest, AFrameIsWhatTheLiveSceneDraws) {
  // The same settings in both: the surface on beside the columns.
  const std::string output = Path("live.mp4");
  const ProgramRun run =
      RunProgram({QStringLiteral("--render"), Q(input_), QStringLiteral("--output"), Q(output),
                  QStringLiteral("--size"), QStringLiteral("%1x%2").arg(width_).arg(height_),
                  QStringLiteral("--surface"), QStringLiteral("--quiet")});
  ASSERT_EQ(run.status, 0) << run.errors.toStdString();
  EXPECT_TRUE(run.errors.isEmpty()) << "--quiet: " << run.errors.toStdString();
  const VideoFileContents video = ReadVideoFile(output, {kNearStep});
  ASSERT_EQ(video.pictures.size(), 1u) << video.error;

  // The live window fed the same blocks as the video had by that frame.
  view().ChPlocha->setChecked(true);
  window().ShowBanner = false;
  FeedLiveWindowUpTo(kNearStep);
  ASSERT_FALSE(HasFatalFailure());
  const QImage live = Frame().convertToFormat(QImage::Format_RGB32);
  const QImage& frame = video.pictures[0];
  ASSERT_EQ(live.size(), frame.size());

  // Equal within the encoder's loss. The video keeps colour at half the
  // resolution (4:2:0), which smears the sharp red / blue edges of the
  // columns; compared over 4 x 4 pixel squares, the two agree closely.
  const auto squares = [](const QImage& image) {
    return image.scaled(image.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  };
  const QImage a = squares(live), b = squares(frame);
  int64_t sum = 0, far = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
      sum += d;
      far += d > 32 ? 1 : 0;
    }
  const double squareCount = double(a.width()) * a.height();
  EXPECT_LT(sum / squareCount, 3.0);
  EXPECT_LT(far / squareCount, 0.01);
  EXPECT_GT(RedPixels(live), 500) << "the live frame shows the tone";
}

TEST_F(VideoRenderTest, TheLogarithmicAxisAndTheAutomaticLevelShowAQuietHighTone) {
  // 6 kHz, 30 dB below full scale: beyond the linear axis's 24 bands, and
  // low on its scale; on the logarithmic axis with the automatic level it
  // stands tall and red.
  const std::string input = Path("high.wav");
  ASSERT_EQ(test::WriteToneFile(input, {.seconds = 4.0, .hz = 6000.0, .amplitude = 0.0316}), "");
  auto redAt = [&](const QStringList& options) {
    const std::string output = Path("high.mp4");
    const ProgramRun run =
        RunProgram(QStringList{QStringLiteral("--render"), Q(input), QStringLiteral("--output"),
                               Q(output), QStringLiteral("--force"), QStringLiteral("--quiet")} +
                   options);
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    const VideoFileContents video = ReadVideoFile(output, {100});
    EXPECT_EQ(video.pictures.size(), 1u) << video.error;
    return video.pictures.empty() ? -1 : RedPixels(video.pictures[0]);
  };
  EXPECT_LT(redAt({}), 50);
  EXPECT_LT(redAt({QStringLiteral("--frequency-axis=log")}), 50) << "still quiet";
  EXPECT_GT(redAt({QStringLiteral("--frequency-axis"), QStringLiteral("log"),
                   QStringLiteral("--auto-level")}),
            1000);
}

// With --labels a frame carries the live window's labels as well: the
// scales, the legend and the peak line, where the live window draws them,
// and without them none of that text.
TEST_F(VideoRenderTest, LabelsAreThoseOfTheLiveWindow) {
  const auto render = [&](const char* name, bool labels) {
    const std::string output = Path(name);
    QStringList arguments{
        QStringLiteral("--render"), Q(input_),
        QStringLiteral("--output"), Q(output),
        QStringLiteral("--size"),   QStringLiteral("%1x%2").arg(width_).arg(height_),
        QStringLiteral("--quiet")};
    if (labels)
      arguments << QStringLiteral("--labels");
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    VideoFileContents video = ReadVideoFile(output, {kNearStep});
    EXPECT_EQ(video.pictures.size(), 1u) << video.error;
    return video.pictures.empty() ? QImage() : video.pictures[0];
  };
  const QImage plain = render("plain.mp4", false), labelled = render("labelled.mp4", true);
  ASSERT_FALSE(plain.isNull());
  ASSERT_FALSE(labelled.isNull());

  window().ShowBanner = false;
  window().Loop().ShowLabels = true;
  FeedLiveWindowUpTo(kNearStep);
  ASSERT_FALSE(HasFatalFailure());
  const QImage live = Frame().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(live.size(), labelled.size());

  // Grey text: the overlay's colour, nearly equal channels and bright.
  const auto greyText = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        n += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) <
                 24 &&
             qGreen(p) >= 70;
      }
    return n;
  };
  const int plainText = greyText(plain), labelledText = greyText(labelled);
  const int liveText = greyText(live);
  EXPECT_LT(plainText, 30);
  EXPECT_GT(labelledText, 300);
  EXPECT_NEAR(labelledText, liveText, liveText * 0.35);
  // And in the same places: over 8 x 8 squares, where the live frame has
  // text the video has it too.
  const auto squares = [](const QImage& image) {
    return image.scaled(image.size() / 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  };
  const QImage a = squares(live), b = squares(labelled);
  int liveSquares = 0, shared = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const auto grey = [](QRgb p) {
        return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) <
                   24 &&
               qGreen(p) >= 24;
      };
      if (grey(a.pixel(x, y))) {
        ++liveSquares;
        shared += grey(b.pixel(x, y));
      }
    }
  EXPECT_GT(liveSquares, 20);
  EXPECT_GE(shared * 10, liveSquares * 8);
}

TEST_F(VideoRenderTest, FailuresStopBeforeAnyWork) {
  const std::string text = Path("notes.txt");
  std::ofstream(text) << "not a sound\n";
  const std::string existing = Path("existing.mp4");
  std::ofstream(existing) << "keep me";
  struct Case {
    QStringList arguments;
    QString says;
    std::string mustNotExist;
  };
  const std::string fresh = Path("fresh.mp4");
  const std::vector<Case> cases = {
      {{"--render", Q(Path("missing.wav")), "--output", Q(fresh)}, "cannot read", fresh},
      {{"--render", Q(text), "--output", Q(fresh)}, "cannot read", fresh},
      {{"--render", Q(input_), "--output", Q(Path("out.avi"))},
       "must end in .mp4, .mkv or .webm",
       Path("out.avi")},
      {{"--render", Q(input_), "--output", Q(existing)}, "exists (use --force", ""},
      {{"--render", Q(input_), "--output", "/nonexistent-folder/out.mp4"}, "cannot write", ""},
      {{"--render", Q(input_), "--output", Q(input_)}, "must end in", ""},
      {{"--render", Q(input_), "--output", Q(fresh), "--fps", "10"}, "from 24 to 120", fresh},
      {{"--render", Q(input_), "--output", Q(fresh), "--size", "100x100"}, "outside", fresh},
      {{"--render", Q(input_)}, "--output OUTPUT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const ProgramRun run = RunProgram(c.arguments, Leaks::Checked);
    EXPECT_EQ(run.status, 2) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.startsWith(QStringLiteral("zorvane: "))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(c.says)) << run.errors.toStdString();
    EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1) << "one line: " << run.errors.toStdString();
    if (!c.mustNotExist.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.mustNotExist));
    }
  }
  std::ifstream kept(existing);
  std::string contents;
  std::getline(kept, contents);
  EXPECT_EQ(contents, "keep me");
  // --force overwrites it.
  const ProgramRun forced =
      RunProgram({"--render", Q(input_), "--output", Q(existing), "--force", "--quiet"});
  EXPECT_EQ(forced.status, 0) << forced.errors.toStdString();
  EXPECT_TRUE(ReadVideoFile(existing).opened);
}

TEST_F(VideoRenderTest, AnInterruptedRenderPlaysUpToWhereItStopped) {
  const std::string longInput = Path("long.wav");
  WriteSteppingTone(longInput, 15.0);  // 30 s: 900 frames
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    const std::string output = Path(signalNumber == SIGINT ? "int.mkv" : "term.mp4");
    std::unique_ptr<QProcess> program(
        StartProgram({"--render", Q(longInput), "--output", Q(output), "--size", "320x240"}));
    ASSERT_TRUE(program->waitForStarted());
    // The progress line comes every tenth of the render off a terminal.
    QByteArray errors;
    QElapsedTimer clock;
    clock.start();
    while (!errors.contains(" 10% [") && clock.elapsed() < 60000) {
      program->waitForReadyRead(100);
      errors += program->readAllStandardError();
    }
    ASSERT_TRUE(errors.contains(" 10% [")) << errors.toStdString();
    kill(static_cast<pid_t>(program->processId()), signalNumber);
    ASSERT_TRUE(program->waitForFinished(60000));
    errors += program->readAllStandardError();
    EXPECT_EQ(program->exitCode(), 128 + signalNumber) << errors.toStdString();
    const QString said = QString::fromUtf8(errors);
    const QRegularExpression stopped(QStringLiteral("holds the first (\\d+) frames"));
    const QRegularExpressionMatch match = stopped.match(said);
    ASSERT_TRUE(match.hasMatch()) << errors.toStdString();
    const int frames = match.captured(1).toInt();
    EXPECT_GE(frames, 90);
    EXPECT_LT(frames, 900);

    const VideoFileContents video = ReadVideoFile(output);
    ASSERT_TRUE(video.opened) << video.error;
    EXPECT_EQ(video.videoFrames, frames);
    EXPECT_NEAR(video.soundSeconds, frames / double(kFps), 0.05);
  }
}

// A render opens its recording once (the check before any work, the
// picture's samples and the sound track all read that one opening), as
// inotify counts the opens of the file; so the recording may be standard
// input redirected from a file. A pipe or a FIFO, whose length is not known
// ahead, stops the render before any work with its reason and what to do.
TEST_F(VideoRenderTest, TheRecordingIsOpenedOnceAndMayComeOnStandardInput) {
  test::FileOpens opens(input_);
  ASSERT_TRUE(opens.Watching());
  const std::string output = Path("once.mp4");
  const ProgramRun run =
      RunProgram({"--render", Q(input_), "--output", Q(output), "--size", "320x240", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.errors.toStdString();
  EXPECT_EQ(opens.Take(), 1);

  const std::string fromInput = Path("stdin.mkv");
  const ProgramRun piped =
      RunProgram({"--render", "-", "--output", Q(fromInput), "--size", "320x240", "--quiet"},
                 Leaks::Ignored, input_);
  ASSERT_EQ(piped.status, 0) << piped.errors.toStdString();
  const VideoFileContents video = ReadVideoFile(fromInput);
  ASSERT_TRUE(video.opened) << video.error;
  EXPECT_EQ(video.videoFrames, kFrames);
  EXPECT_NEAR(video.soundSeconds, 3.0, 0.03);
  EXPECT_EQ(video.soundChannels, 2);

  const std::string fifo = Path("sound.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  QProcess writer;
  writer.start(QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("cat \"$0\" > \"$1\""), Q(input_), Q(fifo)});
  ASSERT_TRUE(writer.waitForStarted());
  const std::string fromFifo = Path("fifo.mp4");
  const ProgramRun refused = RunProgram({"--render", Q(fifo), "--output", Q(fromFifo)});
  writer.kill();
  writer.waitForFinished();
  EXPECT_EQ(refused.status, 2) << refused.errors.toStdString();
  EXPECT_TRUE(refused.errors.contains(QStringLiteral("it is a pipe, not a file")) &&
              refused.errors.contains(QStringLiteral("save the sound to a file first")))
      << refused.errors.toStdString();
  EXPECT_FALSE(std::filesystem::exists(fromFifo));

  // Standard input from a pipe, as a shell makes it: the reason and what to
  // do instead.
  const std::string fromPipe = Path("pipe.mp4");
  QProcess shell;
  shell.start(
      QStringLiteral("sh"),
      {QStringLiteral("-c"), QStringLiteral("cat \"$0\" | \"$1\" --render - --output \"$2\""),
       Q(input_), QStringLiteral(ZORVANE_PROGRAM), Q(fromPipe)});
  ASSERT_TRUE(shell.waitForFinished(60000));
  EXPECT_EQ(shell.exitCode(), 2);
  const QString pipeErrors = QString::fromUtf8(shell.readAllStandardError());
  EXPECT_TRUE(pipeErrors.startsWith(QStringLiteral("zorvane: cannot render '-': standard input "
                                                   "is a pipe, not a file")) &&
              pipeErrors.contains(QStringLiteral("save the sound to a file first")))
      << pipeErrors.toStdString();
  EXPECT_FALSE(std::filesystem::exists(fromPipe));
}

}  // namespace
}  // namespace zorvane
