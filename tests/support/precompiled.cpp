// SPDX-License-Identifier: GPL-3.0-or-later
// The one source of the targets that hold the tests' precompiled headers
// (tests/CMakeLists.txt): a target is built from sources, and the headers
// are compiled for it.
