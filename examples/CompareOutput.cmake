# cmake -DPROGRAM=... [-DEMULATOR=...] [-DMODULE=...] -DEXPECTED=... -P CompareOutput.cmake
# Runs the program and fails unless it exits 0 and its standard output equals
# EXPECTED (line ends aside: a Windows program writes CR LF).
set(command ${PROGRAM})
if(EMULATOR)
  set(command ${EMULATOR} ${PROGRAM})
endif()
if(MODULE)
  list(APPEND command ${MODULE})
endif()
execute_process(COMMAND ${command} OUTPUT_VARIABLE output ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${result}:\n${errors}")
endif()
string(REPLACE "\r\n" "\n" output "${output}")
file(READ ${EXPECTED} expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "output differs from ${EXPECTED}:\n${output}")
endif()
message(STATUS "output equals ${EXPECTED}")
