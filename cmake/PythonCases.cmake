# python_cases(<var> <script> [CLASSES <class>...]): the cases of a unittest
# file as unittest's loader finds them, asked at configure time, so that the
# suites' CMake files never list them again. Any change to a Python file of the
# script's folder or of tests/harness configures again.
function(python_cases var script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "CLASSES")
  get_filename_component(folder ${script} DIRECTORY)
  file(GLOB watched ${folder}/*.py ${PROJECT_SOURCE_DIR}/tests/harness/*.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watched})
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/tests/harness/cases.py ${script}
            ${arg_CLASSES}
    WORKING_DIRECTORY ${folder}
    OUTPUT_VARIABLE listed
    ERROR_VARIABLE failed
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list the cases of ${script}: ${failed}")
  endif()
  string(STRIP "${listed}" listed)
  string(REPLACE "\n" ";" listed "${listed}")
  set(${var} ${listed} PARENT_SCOPE)
endfunction()
