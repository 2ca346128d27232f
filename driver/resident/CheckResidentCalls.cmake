# Run after TALVORN.COM's link: nothing of the resident part may reach the
# transient part, which DOS gets back when the driver goes resident. Every
# symbol a resident object (the stub, the resident C++ part, the core's
# members but the start's) takes from another must lie below the resident
# end in the linked driver; only the program's first jump, to the transient
# start, goes past it. Otherwise the build fails, naming the symbol.
#   NM         the toolchain's nm
#   ELF        the linked driver's ELF file
#   OBJECTS    the driver's own objects (the resident ones are picked out by name)
#   ARCHIVE    the core's archive
#   TRANSIENT  the core's members linked into the transient part
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE linked RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "TALVORN.COM: ${NM} cannot read ${ELF}")
endif()
if(NOT linked MATCHES "(^|\n)([0-9a-fA-F]+) [A-Za-z] driver_resident_end\n")
  message(FATAL_ERROR "TALVORN.COM: no driver_resident_end in ${ELF}")
endif()
math(EXPR resident_end "0x${CMAKE_MATCH_2}")

# The undefined symbols of the resident objects and members, as "object symbol".
set(takers)
foreach(object ${OBJECTS})
  if(object MATCHES "(stub\\.S|resident\\.cpp)\\.[^/]*$")
    execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE taken RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "TALVORN.COM: ${NM} cannot read ${object}")
    endif()
    get_filename_component(name ${object} NAME)
    string(REGEX MATCHALL "U [^\n]+" symbols "${taken}")
    foreach(symbol ${symbols})
      string(SUBSTRING "${symbol}" 2 -1 symbol)
      list(APPEND takers "${name} ${symbol}")
    endforeach()
  endif()
endforeach()
execute_process(COMMAND ${NM} -u ${ARCHIVE} OUTPUT_VARIABLE taken RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "TALVORN.COM: ${NM} cannot read ${ARCHIVE}")
endif()
string(REPLACE "\n" ";" lines "${taken}")
set(member "")
foreach(line ${lines})
  if(line MATCHES "^([^ ]+):$")
    set(member ${CMAKE_MATCH_1})
  elseif(line MATCHES "U (.+)$" AND NOT member STREQUAL "" AND NOT member IN_LIST TRANSIENT)
    list(APPEND takers "${member} ${CMAKE_MATCH_1}")
  endif()
endforeach()

foreach(taker ${takers})
  string(REGEX MATCH "^([^ ]+) (.+)$" taker "${taker}")
  set(object ${CMAKE_MATCH_1})
  set(symbol ${CMAKE_MATCH_2})
  if(symbol STREQUAL "transient_start")
    continue()  # the program's first jump
  endif()
  string(REGEX REPLACE "([][.*+?^$\\\\])" "\\\\\\1" pattern "${symbol}")
  if(NOT linked MATCHES "(^|\n)([0-9a-fA-F]+) [A-Za-z] ${pattern}\n")
    message(FATAL_ERROR "TALVORN.COM: ${object} takes ${symbol}, which the link does not hold")
  endif()
  math(EXPR address "0x${CMAKE_MATCH_2}")
  if(NOT address LESS resident_end)
    message(FATAL_ERROR "TALVORN.COM: the resident ${object} takes ${symbol}, linked into the transient part")
  endif()
endforeach()
