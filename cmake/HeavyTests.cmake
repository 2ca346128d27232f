# What a heavy test takes of the machine, so that `ctest -j N` never starts
# more at once than N cores carry, and its time limit, scaled to the machine.
#
#   driverdisk_heavy_tests(KIND <kind> WORST <seconds> TESTS <test>...)
#
# KIND says what one test keeps busy:
#   dosbox      DOSBox 0.74 on an Xvfb display of its own        1 processor
#   dosboxx     DOSBox-X under Node (its compiler threads at the
#               start; a differential case runs the host build
#               in tmux beside it)                               2 processors
#   qemu        a QEMU machine (one emulated CPU, TCG)           1 processor
#   kill_sweep  a sweep of its own workers side by side          6 processors
#   sweep       one CPU-bound process (a fault sweep, a fuzzer)  1 processor
# CTest counts PROCESSORS against -j (a test that asks more than -j runs
# alone). WORST is the longest one run of any of the tests took, measured
# under load; TIMEOUT is WORST x 3, times the runs a case may take after
# DOSBox-X's own traps (3 for dosboxx: tests/harness/dosboxx.py), at least 300
# s (a slower machine than the one measured is no hang), times
# DRIVERDISK_TIME_SCALE. The tests get the label `heavy` and the kind's.
# Time limits only catch hangs: no verdict depends on them.

include_guard(GLOBAL)

# Machines with few cores run a case's own threads and the tests beside it on
# fewer: the limits grow as the cores go below 4.
if(NOT DEFINED DRIVERDISK_TIME_SCALE)
  execute_process(COMMAND nproc OUTPUT_VARIABLE driverdisk_cores OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE driverdisk_nproc_status)
  if(NOT driverdisk_nproc_status EQUAL 0)
    cmake_host_system_information(RESULT driverdisk_cores QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  if(driverdisk_cores LESS 1)
    set(driverdisk_cores 1)
  endif()
  math(EXPR driverdisk_scale "(4 + ${driverdisk_cores} - 1) / ${driverdisk_cores}")
  set(DRIVERDISK_TIME_SCALE ${driverdisk_scale} CACHE STRING
      "Factor of the heavy tests' time limits (from the cores at the first configure)")
endif()

function(driverdisk_heavy_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "KIND;WORST" "TESTS")
  if(arg_KIND STREQUAL "dosbox" OR arg_KIND STREQUAL "sweep")
    set(processors 1)
    set(runs 1)
  elseif(arg_KIND STREQUAL "dosboxx")
    set(processors 2)
    set(runs 3)
  elseif(arg_KIND STREQUAL "qemu")
    set(processors 1)
    set(runs 1)
  elseif(arg_KIND STREQUAL "kill_sweep")
    set(processors 6)
    set(runs 1)
  else()
    message(FATAL_ERROR "driverdisk_heavy_tests: unknown KIND '${arg_KIND}'")
  endif()
  if(NOT arg_WORST MATCHES "^[0-9]+$" OR NOT arg_TESTS)
    message(FATAL_ERROR "driverdisk_heavy_tests: WORST <whole seconds> and TESTS are needed")
  endif()
  math(EXPR timeout "${arg_WORST} * 3 * ${runs}")
  if(timeout LESS 300)
    set(timeout 300)
  endif()
  math(EXPR timeout "${timeout} * ${DRIVERDISK_TIME_SCALE}")
  foreach(test ${arg_TESTS})
    set_property(TEST ${test} APPEND PROPERTY LABELS heavy ${arg_KIND})
    set_tests_properties(${test} PROPERTIES PROCESSORS ${processors} TIMEOUT ${timeout})
  endforeach()
endfunction()
