# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings, sanitizers and the Qt hygiene defines shared by every target.

add_compile_options(
  -Wall -Wextra -Woverloaded-virtual -Wfloat-conversion -Wformat=2 -Wvla -Wundef)
# Nothing reads errno after a math call; without it sqrt can run in vector lanes.
add_compile_options(-fno-math-errno)
if(ZORVANE_WERROR)
  add_compile_options(-Werror)
endif()

add_compile_definitions(QT_NO_CONTEXTLESS_CONNECT QT_NO_FOREACH)

if(ZORVANE_SANITIZE)
  string(REPLACE "," ";" _sanitizers "${ZORVANE_SANITIZE}")
  foreach(_s IN LISTS _sanitizers)
    if(NOT _s MATCHES "^(address|undefined|thread)$")
      message(FATAL_ERROR "Unknown sanitizer '${_s}' in ZORVANE_SANITIZE")
    endif()
  endforeach()
  add_compile_options(-fsanitize=${ZORVANE_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZORVANE_SANITIZE})
endif()

# Every subsystem library is a static library named zv_<what it holds>, listed
# in its layer in cmake/Layers.cmake; the tests and benchmarks link exactly the
# ones they exercise.
function(zorvane_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY ZORVANE_LIBRARIES ${name})
endfunction()
