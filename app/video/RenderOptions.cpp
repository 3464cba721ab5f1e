// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/video/RenderOptions.h"

#include <charconv>
#include <functional>
#include <map>

namespace zorvane {

namespace {

// Turns the command line of a video render into a RenderOptions and holds the help text for it.
// One table maps option names to an integer member with its range, another maps switches to
// setters; the parse loop looks names up in both and handles the remaining options by name.
// Parsing stops at the first fault with a one-line message, and nothing here opens a file. Numbers
// are read strictly: the whole text must be one decimal integer that fits an int, so '30' and '-5'
// pass while '30x', '+30' and an empty text fail.
bool ParseInt(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end && !text.empty();
}

// Starts from a fresh result, so options parsed before the fault are dropped and the caller sees
// start-up values beside the error.
RenderCommandLine Failure(std::string error) {
  RenderCommandLine result;
  result.action = RenderCommandLine::Action::Error;
  result.error = std::move(error);
  return result;
}

// Both ends are inclusive. Each table entry sets exactly one of the two member pointers: field for
// a member of RenderOptions itself, knob for one inside its controls. The parser tests field first
// and follows knob when field is null, so an entry with neither would dereference a null member
// pointer.
struct Range {
  int low, high;
  int RenderOptions::*field = nullptr;
  int32_t SceneControls::*knob = nullptr;
};

// The options that take a whole number, with their ranges.
const std::map<std::string, Range>& NumberOptions() {
  // Built once, on the first call. The knob entries spell out nullptr because the initialisers go
  // by position and field comes before knob.
  static const std::map<std::string, Range> options = {
      {"--fps", {kVideoMinFps, kVideoMaxFps, &RenderOptions::fps}},
      {"--grid", {2, 64, &RenderOptions::grid}},
      {"--start-bin", {1, 200, &RenderOptions::startBin}},
      {"--level-shift", {-20, 20, &RenderOptions::levelShift}},
      {"--tilt", {50, 970, nullptr, &SceneControls::TiltKnob}},
      {"--turn", {-200, 200, nullptr, &SceneControls::TurnKnob}},
      {"--distance", {50, 300, nullptr, &SceneControls::DistanceKnob}},
      {"--column-width", {30, 1000, nullptr, &SceneControls::WidthKnob}},
      {"--height", {0, 1000, nullptr, &SceneControls::HeightKnob}},
  };
  return options;
}

// The switches, each setting one setting.
const std::map<std::string, std::function<void(RenderOptions&)>>& Switches() {
  // Each switch moves its setting one way and has no opposite, so repeating one changes nothing
  // and the order of switches does not matter.
  static const std::map<std::string, std::function<void(RenderOptions&)>> switches = {
      {"--surface", [](RenderOptions& o) { o.surface = true; }},
      {"--no-columns", [](RenderOptions& o) { o.columns = false; }},
      {"--motion", [](RenderOptions& o) { o.controls.Motion = true; }},
      {"--white", [](RenderOptions& o) { o.controls.WhiteBackground = true; }},
      {"--wireframe", [](RenderOptions& o) { o.controls.Wireframe = true; }},
      {"--no-lighting", [](RenderOptions& o) { o.controls.Lighting = false; }},
      {"--flat", [](RenderOptions& o) { o.controls.FlatShading = true; }},
      {"--no-colors", [](RenderOptions& o) { o.colours = false; }},
      {"--transparency", [](RenderOptions& o) { o.controls.Transparency = true; }},
      {"--log", [](RenderOptions& o) { o.logAmplitude = true; }},
      {"--auto-level", [](RenderOptions& o) { o.autoLevel = true; }},
      {"--labels", [](RenderOptions& o) { o.labels = true; }},
      {"--force", [](RenderOptions& o) { o.force = true; }},
      {"--quiet", [](RenderOptions& o) { o.quiet = true; }},
  };
  return switches;
}

// Splits at the first x, so '1280x720' gives '1280' and '720', while '640x480x2' leaves '480x2'
// and fails as a number. Width may already be written when the height fails; the parser then
// returns a fresh error result, so the half-read size goes nowhere.
bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  return x != std::string::npos && ParseInt(text.substr(0, x), width) &&
         ParseInt(text.substr(x + 1), height);
}

}  // namespace

// Leaves logarithmic untouched when the text is neither word.
bool ParseFrequencyAxis(const std::string& text, bool& logarithmic) {
  if (text != "linear" && text != "log")
    return false;
  logarithmic = text == "log";
  return true;
}

// Skips the program name and stops at '--', so a '--render' after it does not count. The prefix
// test needs the equals sign: '--render=a.wav' matches, '--rendering' does not.
bool IsRenderCommandLine(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--")
      return false;
    if (arguments[i] == "--render" || arguments[i].rfind("--render=", 0) == 0)
      return true;
  }
  return false;
}

// Options may come in any order, and a repeated one overwrites the earlier value. That is why the
// two required files are checked only after the loop.
RenderCommandLine ParseRenderCommandLine(const std::vector<std::string>& arguments) {
  RenderCommandLine line;
  RenderOptions& o = line.options;
  // "--help" anywhere asks for the help, "zorvane --render --help" too.
  for (size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i] == "--help" || arguments[i] == "-h") {
      line.action = RenderCommandLine::Action::Help;
      return line;
    }
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::string value;
    bool attached = false;
    // Cuts at the first equals sign only, so '--output=a=b.mp4' keeps 'a=b.mp4' as its value.
    // Arguments without the leading '--' stay whole.
    if (const size_t equals = name.find('=');
        name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      attached = true;
    }
    if (const auto s = Switches().find(name); s != Switches().end()) {
      if (attached)
        return Failure("option '" + name + "' takes no value");
      s->second(o);
      continue;
    }
    // A name listed here needs its own branch below or an entry in NumberOptions, because the last
    // branch looks it up with at(), which throws for an unknown key.
    const bool takesValue = name == "--render" || name == "--output" || name == "--size" ||
                            name == "--primitive" || name == "--frequency-axis" ||
                            NumberOptions().count(name) != 0;
    if (!takesValue) {
      // A lone '-' is reported as an unexpected argument, not as an option.
      if (name.rfind("-", 0) == 0 && name.size() > 1)
        return Failure("unknown option '" + name + "'");
      return Failure("unexpected argument '" + name + "'");
    }
    if (!attached) {
      if (i + 1 >= arguments.size())
        return Failure("option '" + name + "' needs a value");
      // The next argument is taken as it stands, even with a leading dash, which lets '--turn
      // -100' work. Advancing i keeps the loop from reading the value again as an option.
      value = arguments[++i];
    }
    if (name == "--render") {
      if (value.empty())
        return Failure("option '--render' needs an INPUT file");
      o.input = value;
    } else if (name == "--output") {
      if (value.empty())
        return Failure("option '--output' needs an OUTPUT file");
      o.output = value;
    } else if (name == "--size") {
      if (!ParseSize(value, o.width, o.height))
        return Failure("option '--size' takes WIDTHxHEIGHT, as 1280x720, not '" + value + "'");
      // The limits themselves are allowed. The message spells them out as text, so it has to
      // change together with the kVideo constants.
      if (o.width < kVideoMinWidth || o.width > kVideoMaxWidth || o.height < kVideoMinHeight ||
          o.height > kVideoMaxHeight)
        return Failure("the size " + value + " is outside 320x240 .. 3840x2160");
      if (o.width % 2 != 0 || o.height % 2 != 0)
        return Failure("the size " + value + " must have an even width and height");
    } else if (name == "--frequency-axis") {
      if (!ParseFrequencyAxis(value, o.logFrequency))
        return Failure("option '--frequency-axis' takes linear or log, not '" + value + "'");
    } else if (name == "--primitive") {
      if (value == "point")
        o.controls.PrimitiveItem = 0;
      else if (value == "line")
        o.controls.PrimitiveItem = 1;
      else if (value == "triangle")
        o.controls.PrimitiveItem = 2;
      else
        return Failure("option '--primitive' takes point, line or triangle, not '" + value + "'");
    } else {
      const Range& range = NumberOptions().at(name);
      int number = 0;
      if (!ParseInt(value, number) || number < range.low || number > range.high)
        return Failure("option '" + name + "' takes a whole number from " +
                       std::to_string(range.low) + " to " + std::to_string(range.high) + ", not '" +
                       value + "'");
      // For '--fps 60' field points at fps and is set directly; for '--tilt 300' field is null and
      // the number goes to TiltKnob inside controls.
      if (range.field != nullptr)
        o.*range.field = number;
      else
        o.controls.*range.knob = number;
    }
  }
  // Empty values were refused in the loop, so an empty path here means the option was not given.
  if (o.input.empty())
    return Failure("option '--render' needs an INPUT file");
  if (o.output.empty())
    return Failure("a render needs '--output OUTPUT' (a .mp4, .mkv or .webm file)");
  return line;
}

// The ranges and the defaults in brackets are plain text, not built from the tables. A changed
// limit in NumberOptions or a changed start value in RenderOptions must be repeated here.
std::string RenderUsageText(const std::string& program) {
  return "Usage: " + program +
         " --render INPUT --output OUTPUT [OPTION]...\n"
         "Renders the 3D history of the recording INPUT to the video file OUTPUT without a\n"
         "window: H.264 + AAC in .mp4 and .mkv, VP9 + Opus in .webm, with INPUT's sound.\n"
         "Every setting starts as the program starts.\n"
         "\n"
         "  --size WxH          picture size, 320x240 .. 3840x2160, even (640x480)\n"
         "  --fps N             frames per second, 24 .. 120 (30)\n"
         "  --force             overwrite OUTPUT if it exists\n"
         "  --quiet             no progress line\n"
         " View ('Pohled'):\n"
         "  --grid N            N bands by N rows, 2 .. 64 (24)\n"
         "  --surface           the lit surface ('Plocha')\n"
         "  --no-columns        no columns ('Sloupce')\n"
         "  --motion            the camera moves with the sound ('Pohyb')\n"
         "  --tilt N            angle about the horizontal axis, 50 .. 970 (300)\n"
         "  --turn N            angle about the vertical axis, -200 .. 200 (-100)\n"
         "  --distance N        scene distance, 50 .. 300 (100)\n"
         "  --column-width N    width of the columns, 30 .. 1000 (500)\n"
         "  --height N          height of columns and surface, 0 .. 1000 (200)\n"
         " Renderer ('Stav 3D vykreslovače'):\n"
         "  --wireframe         fill mode wireframe\n"
         "  --no-lighting       lighting off\n"
         "  --flat              flat shading\n"
         "  --white             white background\n"
         "  --no-colors         grey instead of colours\n"
         "  --transparency      alpha-blended transparency\n"
         "  --primitive TYPE    point, line or triangle (triangle)\n"
         " Detector ('Detektor'):\n"
         "  --start-bin N       the first band's FFT bin, 1 .. 200 (2)\n"
         "  --level-shift N     level shift in the detector's steps, -20 .. 20 (0)\n"
         "  --log               logarithmic amplitude\n"
         "  --frequency-axis A  linear (one 10.77 Hz band a column) or log (from the\n"
         "                      start frequency to 20 kHz in equal ratios) (linear)\n"
         "  --auto-level        the level follows the loudness of the last seconds\n"
         " Labels ('Popisky'):\n"
         "  --labels            the scales, the level legend and the peak line\n"
         "\n"
         "Ctrl+C or SIGTERM stops the render with a file that plays up to there (status\n"
         "130 or 143). A bad option, an INPUT that is no sound, an OUTPUT that cannot be\n"
         "written or exists, or an unknown ending end with status 2 before any work.\n";
}

}  // namespace zorvane
