# ctest icon_file: vesk-icon (TOOL) writes OUT, which must be byte for byte the COMMITTED icon.
execute_process(COMMAND ${TOOL} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vesk-icon failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE differs)
file(REMOVE ${OUT})
if(differs)
  message(FATAL_ERROR "vesk-icon no longer writes ${COMMITTED}: if the drawing changed on purpose, "
    "write the file anew with vesk-icon, look at it, and commit it")
endif()
