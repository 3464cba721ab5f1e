# SPDX-License-Identifier: GPL-3.0-or-later
# Read after the discovered tests and their labels: the kill cycles and the
# early SIGTERMs, one copy per sound server, run under ThreadSanitizer too
# (label "threaded"), with time for the instrumented program.
foreach(_server IN ITEMS pulseaudio pipewire)
  foreach(_case IN ITEMS KillCyclesOfServerAndStreamLeaveNoReport SigtermAtARandomEarlyMomentEndsCleanly)
    set(_test FaultTest.${_case}.${_server})
    list(FIND fault_test_${_server}_TESTS ${_test} _found)
    if(NOT _found EQUAL -1)
      set_tests_properties(${_test} PROPERTIES LABELS "fault;threaded;${_server}" TIMEOUT 600)
    endif()
  endforeach()
endforeach()
