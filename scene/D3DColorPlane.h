// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The coloured surface: a regular grid of Width x Height points stored as
// Height - 1 triangle strips of lit, coloured vertices, with positions, colours
// and smooth normals computed from a per-point callback.
//
// Strip s (0 <= s <= Height - 2) is the vertex range 2*Width*s ..
// 2*Width*(s + 1) - 1; in it vertex 2c is grid point (c, s) and vertex 2c + 1
// is point (c, s + 1), so every inner point is stored twice.
//
// Not thread safe: create, fill and draw on one thread (the GUI thread).

#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "scene/Geometry.h"
#include "scene/StripNormals.h"

namespace zorvane {

// A non-owning reference to the owner's per-point function
// (column, row, out height) -> packed colour. The referenced callable must
// outlive the call it is passed to; copying is cheap and allocates nothing.
class PlaneCallback {
 public:
  PlaneCallback() = default;

  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, PlaneCallback>>>
  PlaneCallback(F&& f)  // NOLINT(google-explicit-constructor): passed like a function
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* object, int32_t column, int32_t row, float& height) -> uint32_t {
          return (*static_cast<std::remove_reference_t<F>*>(object))(column, row, height);
        }) {}

  explicit operator bool() const { return call_ != nullptr; }
  uint32_t operator()(int32_t column, int32_t row, float& height) const {
    return call_(object_, column, row, height);
  }

 private:
  void* object_ = nullptr;
  uint32_t (*call_)(void*, int32_t, int32_t, float&) = nullptr;
};

// Raised by the constructor for a width or height below 2.
class PlaneSizeError : public std::runtime_error {
 public:
  PlaneSizeError() : std::runtime_error("TD3DColorPlane W/H init error") {}
};

class TD3DColorPlane {
 public:
  static constexpr uint32_t kGrey = 0xFF808080u;

  // Create: stores the size and resets the plane; throws PlaneSizeError when
  // either is below 2.
  TD3DColorPlane(int32_t width, int32_t height);

  TD3DColorPlane(const TD3DColorPlane&) = delete;
  TD3DColorPlane& operator=(const TD3DColorPlane&) = delete;

  // A vertical plane of grey points 0.1 apart, centred on the origin.
  void Reset();

  // Rewrites every position, colour, specular colour and normal. The callback
  // is called exactly once per point, row by row; without one every point is
  // grey at height 0. With heightAlongY the rows run along z and the height
  // along y, otherwise the rows run along y and the height along z. The height
  // is scaled by `step` like the spacing.
  void Fill(const Vector3& origin, bool heightAlongY, float step, PlaneCallback callback);

  // A number that changes with every fill that changes a point, and that no
  // other plane has had: equal versions mean equal vertices.
  uint64_t Version() const { return version_; }

  // First vertex of strip s; the strip has StripVertexCount() vertices.
  const ColorVertex* Strip(int32_t s) const { return &Vertices[StripStart(s)]; }
  int32_t StripVertexCount() const { return 2 * Width; }
  int32_t StripCount() const { return Height - 1; }

  const int32_t Width;
  const int32_t Height;
  const int32_t VertexCount;
  // Written by the fills alone (Version() counts on it).
  std::vector<ColorVertex> Vertices;
  // Copied into every vertex's specular slot by each fill.
  uint32_t SpecularColor = 0;

 private:
  size_t StripStart(int32_t s) const { return static_cast<size_t>(2 * Width * s); }
  void ComputeNormals();

  StripNormals stripNormals_;
  uint64_t version_ = 0;
};

}  // namespace zorvane
