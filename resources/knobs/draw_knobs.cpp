// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the knob bitmaps into a folder as 16-colour BMP files:
//
//   KNOB26, KNOB85   the small and large knob faces: a light-grey disc with a
//                    dark outline and a bevelled rim (light upper left, dark
//                    lower right) on a light-grey square
//   KNOB85D          the large face with a sunken black readout window
//                    (large faces also have a raised cap in the middle)
//   ?TECKA1, ?TECKA2 the pointer dots, 6 x 6 and 3 x 3: red (C), green (Z),
//                    blue (M) and grey for a disabled knob (S)
//
// The corner areas outside the outline are exactly 192/192/192 and the
// outline closes around the disc, so that filling from a corner replaces that
// corner and nothing else. The dots' own corners are the face colour of the
// ring the dots travel on, which the faces keep plain, so a dot drawn as an
// opaque square blends in.
//
// Every pixel is averaged from 8 x 8 samples and then mapped to the file's
// palette; the output is the same on every run.
//
//   draw_knobs OUTPUT_FOLDER

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb Grey(double v) {
  return {v, v, v};
}
Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Rgb8 {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

uint8_t ToByte(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
Rgb8 ToRgb8(const Rgb& c) {
  return {ToByte(c.r), ToByte(c.g), ToByte(c.b)};
}

double Distance2(const Rgb& a, const Rgb8& b) {
  const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  // Weighted the way the eye weighs the channels.
  return 0.30 * dr * dr + 0.59 * dg * dg + 0.11 * db * db;
}

// A colour and how much of the pixel the drawn shape covers (0 = background).
struct Sample {
  Rgb colour;
  double cover = 0;
};

using Shader = std::function<Sample(double x, double y)>;

struct Picture {
  int width = 0, height = 0;
  std::vector<Sample> pixels;
};

Picture Render(int width, int height, const Shader& shade) {
  constexpr int kSub = 8;
  Picture p{width, height, std::vector<Sample>(static_cast<size_t>(width * height))};
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      Sample sum;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const Sample s = shade(px + (sx + 0.5) / kSub, py + (sy + 0.5) / kSub);
          sum.colour.r += s.colour.r * s.cover;
          sum.colour.g += s.colour.g * s.cover;
          sum.colour.b += s.colour.b * s.cover;
          sum.cover += s.cover;
        }
      }
      Sample& out = p.pixels[static_cast<size_t>(py * width + px)];
      out.cover = sum.cover / (kSub * kSub);
      if (sum.cover > 0) {
        out.colour = {sum.colour.r / sum.cover, sum.colour.g / sum.cover, sum.colour.b / sum.cover};
      }
    }
  }
  return p;
}

struct Indexed {
  int width = 0, height = 0;
  std::array<Rgb8, 16> palette{};
  std::vector<uint8_t> index;
};

// Maps each pixel to the nearest palette entry. Pixels the shape barely
// touches become the background entry; every other pixel, its partial cover
// composed over edgeColour, avoids that entry, so the background stays a
// closed area.
Indexed Quantise(const Picture& p, const std::array<Rgb8, 16>& palette, int background,
                 const Rgb& edgeColour) {
  Indexed out{p.width, p.height, palette, {}};
  for (const Sample& s : p.pixels) {
    if (s.cover < 0.3) {
      out.index.push_back(static_cast<uint8_t>(background));
      continue;
    }
    const Rgb c = Mix(edgeColour, s.colour, s.cover);
    int best = -1;
    for (int i = 0; i < 16; ++i) {
      if (i == background)
        continue;
      if (best < 0 || Distance2(c, palette[i]) < Distance2(c, palette[best]))
        best = i;
    }
    out.index.push_back(static_cast<uint8_t>(best));
  }
  return out;
}

// Builds a palette from the picture's own colours, merging the closest pairs
// until 16 remain; `keep` is never merged away.
Indexed QuantiseFree(const Picture& p, const Rgb& backgroundColour, const Rgb8& keep) {
  struct Entry {
    Rgb colour;
    double weight;
    bool fixed;
  };
  std::vector<Entry> entries{{Rgb{double(keep.r), double(keep.g), double(keep.b)}, 1.0, true}};
  std::vector<Rgb> composed;
  for (const Sample& s : p.pixels) {
    const Rgb c = Mix(backgroundColour, s.colour, s.cover);
    composed.push_back(c);
    const Rgb8 c8 = ToRgb8(c);
    const bool known = std::any_of(entries.begin(), entries.end(),
                                   [&](const Entry& e) { return ToRgb8(e.colour) == c8; });
    if (!known)
      entries.push_back({Rgb{double(c8.r), double(c8.g), double(c8.b)}, 1.0, false});
  }
  while (entries.size() > 16) {
    size_t bi = 0, bj = 0;
    double best = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
      for (size_t j = i + 1; j < entries.size(); ++j) {
        if (entries[i].fixed && entries[j].fixed)
          continue;
        const double d = Distance2(entries[i].colour, ToRgb8(entries[j].colour));
        if (best < 0 || d < best)
          best = d, bi = i, bj = j;
      }
    }
    Entry& a = entries[bi];
    const Entry b = entries[bj];
    if (!a.fixed) {
      a.colour = b.fixed ? b.colour : Mix(a.colour, b.colour, b.weight / (a.weight + b.weight));
      a.fixed = b.fixed;
    }
    a.weight += b.weight;
    entries.erase(entries.begin() + static_cast<ptrdiff_t>(bj));
  }
  std::array<Rgb8, 16> palette{};
  for (size_t i = 0; i < entries.size(); ++i)
    palette[i] = ToRgb8(entries[i].colour);
  Indexed out{p.width, p.height, palette, {}};
  for (const Rgb& c : composed) {
    size_t best = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
      if (Distance2(c, palette[i]) < Distance2(c, palette[best]))
        best = i;
    }
    out.index.push_back(static_cast<uint8_t>(best));
  }
  return out;
}

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}

// A 4-bit uncompressed Windows bitmap, bottom row first, rows padded to four
// bytes, 96 dpi.
bool WriteBmp(const std::string& path, const Indexed& img) {
  const uint32_t rowBytes = ((static_cast<uint32_t>(img.width) * 4 + 31) / 32) * 4;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(img.height);
  const uint32_t offset = 14 + 40 + 16 * 4;
  std::string s;
  s += "BM";
  Put32(s, offset + imageBytes);
  Put32(s, 0);
  Put32(s, offset);
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(img.width));
  Put32(s, static_cast<uint32_t>(img.height));
  Put16(s, 1);  // planes
  Put16(s, 4);  // bits per pixel
  Put32(s, 0);  // no compression
  Put32(s, imageBytes);
  Put32(s, 3780);  // pixels per metre, 96 dpi
  Put32(s, 3780);
  Put32(s, 16);  // colours used
  Put32(s, 0);
  for (const Rgb8& c : img.palette) {
    s += static_cast<char>(c.b);
    s += static_cast<char>(c.g);
    s += static_cast<char>(c.r);
    s += '\0';
  }
  for (int y = img.height - 1; y >= 0; --y) {
    std::string row(rowBytes, '\0');
    for (int x = 0; x < img.width; ++x) {
      const uint8_t i = img.index[static_cast<size_t>(y * img.width + x)];
      row[static_cast<size_t>(x / 2)] |= static_cast<char>(x % 2 == 0 ? i << 4 : i);
    }
    s += row;
  }
  std::ofstream out(path, std::ios::binary);
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
  return static_cast<bool>(out.flush());
}

// ---- faces

constexpr double kCorner = 192;  // the corner areas, exactly
constexpr double kFace = 208;    // the disc, plain where the dots travel
constexpr double kCap = 216;     // the raised cap in the middle of large faces
constexpr double kEdgeBlend = 128;

// One palette for all three faces: greys, finest around the face's tones.
constexpr std::array<Rgb8, 16> kFacePalette{{
    {0, 0, 0},
    {40, 40, 40},
    {64, 64, 64},
    {88, 88, 88},
    {112, 112, 112},
    {136, 136, 136},
    {160, 160, 160},
    {176, 176, 176},
    {192, 192, 192},
    {200, 200, 200},
    {208, 208, 208},
    {216, 216, 216},
    {226, 226, 226},
    {236, 236, 236},
    {246, 246, 246},
    {255, 255, 255},
}};
constexpr int kCornerIndex = 8;

// How much a surface facing the direction (nx, ny) is lit by a light from the
// upper left: 1 facing it, -1 facing away.
double Lit(double nx, double ny) {
  return (-nx - ny) / std::numbers::sqrt2;
}

struct FaceLayout {
  double cx, cy;   // centre of the disc
  double radius;   // outer edge of the outline
  double outline;  // width of the dark outline
  double bevel;    // width of the bevel inside it
  double cap;      // radius of the raised cap on large faces, 0 for none
  bool readout;    // a sunken black window in the middle
};

// The readout window of KNOB85D, in whole pixels (inclusive): two-pixel
// sunken edge around a black inside of 41 x 18.
constexpr int kWinLeft = 20, kWinRight = 64, kWinTop = 32, kWinBottom = 53;

Sample ReadoutWindow(int px, int py) {
  const int fromLeft = px - kWinLeft, fromTop = py - kWinTop;
  const int fromRight = kWinRight - px, fromBottom = kWinBottom - py;
  const int edge = std::min({fromLeft, fromTop, fromRight, fromBottom});
  // Which side is nearest decides light (lower right) or dark (upper left).
  const bool darkSide = std::min(fromLeft, fromTop) <= std::min(fromRight, fromBottom);
  if (edge == 0)
    return {Grey(darkSide ? 136 : 255), 1};
  if (edge == 1)
    return {Grey(darkSide ? 40 : 226), 1};
  return {Grey(0), 1};
}

Sample FaceAt(const FaceLayout& f, double x, double y) {
  const double dx = x - f.cx, dy = y - f.cy;
  const double d = std::hypot(dx, dy);
  if (d > f.radius)
    return {Grey(kCorner), 0};
  const double nx = d > 0 ? dx / d : 0, ny = d > 0 ? dy / d : 0;
  const double lit = Lit(nx, ny);
  if (d > f.radius - f.outline) {
    return {Grey(96 + 24 * lit), 1};  // a little lighter towards the light
  }
  if (d > f.radius - f.outline - f.bevel) {
    // Raised rim: bright towards the light, dark away from it, with a soft
    // highlight line along its outer half.
    const double shaped = std::copysign(std::pow(std::abs(lit), 0.8), lit);
    const double across = (f.radius - f.outline - d) / f.bevel;  // 0 outer .. 1 inner
    const double v = kFace + (lit > 0 ? 47 : 80) * shaped * (1.0 - 0.3 * across);
    return {Grey(v), 1};
  }
  if (f.readout) {
    const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
    if (px >= kWinLeft && px <= kWinRight && py >= kWinTop && py <= kWinBottom) {
      return ReadoutWindow(px, py);
    }
  }
  if (f.cap > 0 && d < f.cap + 0.75) {
    // A raised cap inside the ring the dots travel on: its edge catches the
    // light at the upper left and throws a shadow at the lower right.
    if (d > f.cap - 0.75)
      return {Grey(kFace + (lit > 0 ? 38 : 64) * lit), 1};
    return {Grey(kCap), 1};
  }
  return {Grey(kFace), 1};
}

Indexed DrawFace(int size, const FaceLayout& layout) {
  const Picture p = Render(size, size, [&](double x, double y) { return FaceAt(layout, x, y); });
  // The edge is smoothed against a mid grey rather than the corner grey: the
  // corners take the window's colour later, and a mid-grey edge sits well on
  // light and dark windows alike, where a light one would glow on dark ones.
  return Quantise(p, kFacePalette, kCornerIndex, Grey(kEdgeBlend));
}

// ---- dots

Sample DotAt(const Rgb& colour, double cx, double cy, double radius, double x, double y) {
  const double dx = x - cx, dy = y - cy;
  const double d = std::hypot(dx, dy);
  if (d > radius)
    return {Grey(kFace), 0};
  // A small glossy bead: lit from the upper left, darker towards its edge,
  // with a highlight near the light.
  const double t = d / radius;
  const double lit = d > 0 ? Lit(dx / d, dy / d) * t : 0;
  Rgb c = Mix(colour, Grey(0), 0.35 * t * t - 0.15 * lit);
  const double hx = cx - radius * 0.35, hy = cy - radius * 0.35;
  const double h = std::hypot(x - hx, y - hy) / radius;
  c = Mix(c, Grey(255), std::max(0.0, 0.55 - h * 1.4));
  return {c, 1};
}

Indexed DrawDot(int size, const Rgb& colour) {
  const double c = size / 2.0;
  const double radius = size == 3 ? 1.75 : 2.9;
  const Picture p =
      Render(size, size, [&](double x, double y) { return DotAt(colour, c, c, radius, x, y); });
  return QuantiseFree(p, Grey(kFace), ToRgb8(Grey(kFace)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_knobs OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  auto write = [&](const std::string& name, const Indexed& img) {
    if (!WriteBmp(dir + "/" + name + ".bmp", img)) {
      std::fprintf(stderr, "draw_knobs: cannot write %s/%s.bmp\n", dir.c_str(), name.c_str());
      ok = false;
    }
  };

  // The small face turns about pixel 13 (centre 13.5); its disc reaches the
  // right and bottom edges and leaves the left column and top row partly
  // open, yet closed off by the outline.
  write("KNOB26", DrawFace(26, {13.5, 13.5, 13.0, 1.1, 2.2, 0, false}));
  write("KNOB85", DrawFace(85, {42.5, 42.5, 42.4, 1.2, 2.9, 27.5, false}));
  write("KNOB85D", DrawFace(85, {42.5, 42.5, 42.4, 1.2, 2.9, 27.5, true}));

  const struct {
    const char* stem;
    Rgb colour;
  } dots[] = {
      {"CTECKA", {232, 16, 16}},
      {"ZTECKA", {24, 200, 24}},
      {"MTECKA", {24, 72, 240}},
      {"STECKA", {120, 120, 120}},
  };
  for (const auto& dot : dots) {
    write(std::string(dot.stem) + "1", DrawDot(6, dot.colour));
    write(std::string(dot.stem) + "2", DrawDot(3, dot.colour));
  }
  return ok ? 0 : 1;
}
