# Read after the discovered tests: the kill cycles run under ThreadSanitizer
# too (label "threaded"), with time for the instrumented program.
set(_kill_cycles FaultTest.KillCyclesOfServerAndStreamLeaveNoReport)
if(fault_test_TESTS AND _kill_cycles IN_LIST fault_test_TESTS)
  set_tests_properties(${_kill_cycles} PROPERTIES LABELS "fault;threaded" TIMEOUT 600)
endif()
