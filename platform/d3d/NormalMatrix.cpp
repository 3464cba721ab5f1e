// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/d3d/NormalMatrix.h"

namespace zorvane {

// Divides the cofactors of the world's 3 x 3 part by its determinant and writes the inverse out
// column by column; the other elements are not read. A world that only doubles x has det = 2, so
// normal[0] becomes 0.5.
void NormalMatrix(const Matrix4& world, float normal[9]) {
  const auto& m = world.m;
  const double det = static_cast<double>(m[0][0]) * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     static_cast<double>(m[0][1]) * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     static_cast<double>(m[0][2]) * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (det != 0.0) {
    const double k = 1.0 / det;
    const double inv[3][3] = {
        {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k,
         (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k},
        {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k,
         (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k},
        {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k,
         (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k}};
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r)
        normal[c * 3 + r] = static_cast<float>(inv[r][c]);
  } else {
    // A world flattened along an axis has no inverse. Row c of the part is written as column c,
    // which transposes it.
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r)
        normal[c * 3 + r] = m[c][r];
  }
}

}  // namespace zorvane
