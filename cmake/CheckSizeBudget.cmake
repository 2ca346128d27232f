# Run after a DOS program's link (driverdisk_size_budget): the figure of one of
# its parts, the value of SYMBOL in its ELF file, against the part's budget.
# Over it, the build fails with both figures.
#   NM       the toolchain's nm
#   ELF      the program's ELF file
#   PROGRAM  its name on the disk (INSTALL.EXE)
#   PART     what is measured (code)
#   SYMBOL   the symbol whose value is the part's size in bytes
#   BUDGET   the most bytes the part may take
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM}: ${NM} cannot read ${ELF}")
endif()
if(NOT symbols MATCHES "(^|\n)([0-9a-fA-F]+) [A-Za-z] ${SYMBOL}\n")
  message(FATAL_ERROR "${PROGRAM}: no ${SYMBOL} in ${ELF}, so its ${PART} cannot be measured")
endif()
math(EXPR bytes "0x${CMAKE_MATCH_2}")
if(bytes GREATER BUDGET)
  math(EXPR over "${bytes} - ${BUDGET}")
  message(FATAL_ERROR "${PROGRAM}: ${PART} ${bytes} bytes, over its budget of ${BUDGET} by ${over}")
endif()
