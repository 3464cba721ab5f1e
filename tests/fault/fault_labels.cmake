# SPDX-License-Identifier: GPL-3.0-or-later
# Read after the discovered tests: the kill cycles run under ThreadSanitizer
# too (label "threaded"), with time for the instrumented program.
set(_kill_cycles FaultTest.KillCyclesOfServerAndStreamLeaveNoReport)
list(FIND fault_test_TESTS ${_kill_cycles} _found)
if(NOT _found EQUAL -1)
  set_tests_properties(${_kill_cycles} PROPERTIES LABELS "fault;threaded" TIMEOUT 600)
endif()
