// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The matrix the device's shader turns normals with: the inverse transpose of
// the world's 3 x 3 part, for the column vectors GL uses.
//
// Pure function; any thread.

#include "platform/d3d/D3DRecords.h"

namespace zorvane {

// Writes into normal[9] the 3 x 3 matrix in GL's column-major order (element
// row r, column c at c * 3 + r). World matrices act on row vectors
// (p' = p x M), so for GL's column vectors the normal matrix is
// ((M^T)^-1)^T = M^-1 of the 3 x 3 part, worked out in double precision. A
// singular part falls back to the part itself (transposed like any matrix
// handed to GL).
void NormalMatrix(const Matrix4& world, float normal[9]);

}  // namespace zorvane
