# check_trace_plans (see check_tests.cmake): cmake -P with FIXTURE (vesk-fixture), OUT (a scratch
# directory), REVIEWED (the plans kept in the source tree) and DIFF (diff, or empty).
#
# The ordinary trace replays the reviewed plans, not what this build records, so a fault in the
# game cannot rewrite its own references. This test records the plans afresh and requires them
# equal, file for file, to the reviewed ones. VESK_UPDATE_GOLDEN=1 replaces the reviewed plans with
# the recording instead (read the diff before committing it).
function(fail message)
  message(FATAL_ERROR "${message}")
endfunction()

file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${FIXTURE} trace-plans ${OUT} ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  fail("trace plans: recording ended with status ${status}: ${errors}")
endif()
file(GLOB recorded LIST_DIRECTORIES false RELATIVE ${OUT} ${OUT}/*)
if("$ENV{VESK_UPDATE_GOLDEN}" STREQUAL "1")
  file(REMOVE_RECURSE ${REVIEWED})
  file(COPY ${OUT}/ DESTINATION ${REVIEWED})
  message(STATUS "trace plans: wrote ${REVIEWED}")
else()
  file(GLOB reviewed LIST_DIRECTORIES false RELATIVE ${REVIEWED} ${REVIEWED}/*)
  if(NOT recorded STREQUAL reviewed)
    fail("trace plans: recorded files ${recorded}, reviewed ${reviewed} (kept: ${OUT})")
  endif()
  foreach(name IN LISTS recorded)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${REVIEWED}/${name} ${OUT}/${name} RESULT_VARIABLE differ)
    if(differ)
      if(DIFF)
        execute_process(COMMAND ${DIFF} -u ${REVIEWED}/${name} ${OUT}/${name} OUTPUT_VARIABLE shown)
        string(SUBSTRING "${shown}" 0 6000 shown)
        execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${shown}")
      endif()
      fail("trace plans: ${name} differs from the reviewed ${REVIEWED}/${name} (kept: ${OUT})")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${OUT})
