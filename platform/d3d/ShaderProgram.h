// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Compiles a vertex and a fragment shader and links them into a program, for
// the device's lighting program and the overlay's text program alike. The
// shaders are deleted once linked; on any failure nothing is left behind and
// DeviceError says what failed, naming `what` ("the device's shader", "the
// text shader") with the driver's log.
//
// Threads: the GUI thread, with the context current.

#include <QOpenGLFunctions_3_3_Core>

namespace zorvane {

GLuint LinkShaderProgram(QOpenGLFunctions_3_3_Core* gl, const char* vertexSource,
                         const char* fragmentSource, const char* what);

}  // namespace zorvane
