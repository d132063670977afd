# Check modes of the program as ctests on the synthetic game image.
#
#   vesk_check_test(NAME name OPTION --x-checks [LABEL check|check-route] [ARGS extra arguments...]
#                   [SAVE_FIXTURE dir] [RESTART] [SCREENSHOT_DIR]
#                   [LINES regex...] [FILES relative paths...] [STDOUT_BYTES_PER_LINE n])
#
# Each test runs the executable of this build on the image that the fixture test "check_image"
# writes with vesk-synthetic: --hdi IMAGE --font-bmp FONT --mute --save-dir SAVE OPTION CHECK ARGS,
# with HOME and XDG_DATA_HOME inside the test's own temporary directory, so that neither the run
# nor a fault in it can reach a real per-user folder. SAVE is a fresh copy of SAVE_FIXTURE (or an
# empty directory); CHECK is a directory that does not exist yet (SCREENSHOT_DIR: one that does,
# for the screenshot options, whose directories must exist). In ARGS, @CHECK@ and @SAVE@ stand for
# the two paths and @IMAGE@ for the image's directory, which also holds the OPNA rhythm ROM
# (routes: ARGS --pmd-driver none; OPNA sound: ARGS --pmd-driver pmd86 --opna-rom
# @IMAGE@/rhythm.rom). With SCREENSHOT_DIR the option's own value comes first in ARGS (for
# example @CHECK@/title.bmp) instead of CHECK. The test asserts status 0, at least one line of
# standard output matching each regex of LINES, and every one of FILES inside CHECK; then it deletes its directory.
# STDOUT_BYTES_PER_LINE: standard output is binary captures; only its size is tested, which must
# be the given number of bytes for every line of CHECK/snapshots.txt.
# RESTART: two tests, NAME-phase0 then NAME-phase1, sharing one save directory that holds
# "phase.txt" with 0 and then 1, each with its own check directory.
#
# Label "check": quick modes, also run in the sanitizer build. "check-route": the long stage and
# Extra routes, registered only in builds without sanitizers.

set(VESK_CHECK_DIR ${CMAKE_BINARY_DIR}/check-runs)

function(vesk_check_image)
  if(NOT TARGET vesk-synthetic OR NOT TARGET vesk-rodu64 OR TEST check_image)
    return()
  endif()
  file(MAKE_DIRECTORY ${VESK_CHECK_DIR}/image)
  add_test(NAME check_image COMMAND vesk-synthetic ${VESK_CHECK_DIR}/image/game.hdi
    --font ${VESK_CHECK_DIR}/image/font.bmp --rom ${VESK_CHECK_DIR}/image/rhythm.rom)
  set_tests_properties(check_image PROPERTIES FIXTURES_SETUP vesk_check_image LABELS "check;check-route")
endfunction()

function(vesk_check_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "RESTART;SCREENSHOT_DIR" "NAME;OPTION;LABEL;SAVE_FIXTURE;STDOUT_BYTES_PER_LINE"
    "ARGS;LINES;FILES")
  if(NOT TARGET vesk-synthetic OR NOT TARGET vesk-rodu64)
    return()
  endif()
  if(NOT arg_LABEL)
    set(arg_LABEL check)
  endif()
  if(arg_LABEL STREQUAL "check-route" AND (VESK_SANITIZE OR VESK_FUZZ))
    return()
  endif()
  vesk_check_image()
  if(arg_RESTART)
    set(phases 0 1)
  else()
    set(phases "")
  endif()
  set(previous "")
  foreach(phase IN LISTS phases ITEMS none)
    if(arg_RESTART AND phase STREQUAL "none")
      break()
    endif()
    if(phase STREQUAL "none")
      set(test ${arg_NAME})
      set(phase "")
    else()
      set(test ${arg_NAME}-phase${phase})
    endif()
    # Lists travel to the script with "|" between their items.
    string(REPLACE ";" "|" args "${arg_ARGS}")
    string(REPLACE ";" "|" lines "${arg_LINES}")
    string(REPLACE ";" "|" files "${arg_FILES}")
    add_test(NAME check_${test} COMMAND ${CMAKE_COMMAND}
      -DEXE=$<TARGET_FILE:vesk-rodu64>
      -DIMAGE=${VESK_CHECK_DIR}/image
      -DWORK=${VESK_CHECK_DIR}/${arg_NAME}
      -DOPTION=${arg_OPTION}
      -DARGS=${args}
      -DSAVE_FIXTURE=${arg_SAVE_FIXTURE}
      -DPHASE=${phase}
      -DLAST_PHASE=$<IF:$<BOOL:${arg_RESTART}>,1,>
      -DSCREENSHOT_DIR=${arg_SCREENSHOT_DIR}
      -DLINES=${lines}
      -DFILES=${files}
      -DSTDOUT_BYTES_PER_LINE=${arg_STDOUT_BYTES_PER_LINE}
      -P ${CMAKE_SOURCE_DIR}/cmake/run_check.cmake)
    set_tests_properties(check_${test} PROPERTIES LABELS ${arg_LABEL} FIXTURES_REQUIRED vesk_check_image TIMEOUT 600)
    if(previous)
      set_tests_properties(check_${test} PROPERTIES DEPENDS ${previous})
      set_tests_properties(${previous} PROPERTIES FIXTURES_SETUP vesk_check_${arg_NAME})
      set_tests_properties(check_${test} PROPERTIES FIXTURES_REQUIRED "vesk_check_image;vesk_check_${arg_NAME}")
    endif()
    set(previous check_${test})
  endforeach()
endfunction()

# The modes and fixtures built so far.
vesk_check_test(NAME title-screenshot OPTION --title-screenshot ARGS @CHECK@/title.bmp SCREENSHOT_DIR
  LINES "^title 640x400 screenshot=.*/title\\.bmp$" FILES title.bmp)

# --demo-checks, --demo-entry-palette-checks, --op-music-checks, --op-ranking-checks, --demo-pictures
if(TARGET vesk-fixture AND TARGET vesk-rodu64 AND TARGET vesk-synthetic)
  set(op_visit_saves ${VESK_CHECK_DIR}/op-visit-saves)
  add_test(NAME check_op_visit_saves COMMAND vesk-fixture op-visits ${op_visit_saves})
  set_tests_properties(check_op_visit_saves PROPERTIES FIXTURES_SETUP vesk_op_visit_saves
    LABELS "check;check-route")
  vesk_check_test(NAME demo-entry-palette OPTION --demo-entry-palette-checks SAVE_FIXTURE ${op_visit_saves}
    ARGS --pmd-driver none
    LINES "^DEMO_ENTRY_PALETTE 18 snapshots, OP retained, no MAIN updates$"
    FILES palette.bin indices.bin argb.bin states.txt save/ZEPHRA.SCR)
  vesk_check_test(NAME op-music OPTION --op-music-checks LABEL check-route SAVE_FIXTURE ${op_visit_saves}
    ARGS --pmd-driver none
    LINES "^OP_MUSIC early-esc visits=2 retained_op=1 main_rank=0 muted=1$"
          "^OP_MUSIC browse-left visits=2 retained_op=1 main_rank=3 muted=1$"
    FILES early-esc/visit1/events.txt early-esc/visit1/parent.txt browse-left/visit1/returned.bmp)
  vesk_check_test(NAME op-ranking OPTION --op-ranking-checks LABEL check-route SAVE_FIXTURE ${op_visit_saves}
    ARGS --pmd-driver none
    LINES "^OP_RANKING early-esc ticks=[0-9]+ captures=[0-9]+ same_op=1 main_rank=0 muted=1$"
          "^OP_RANKING browse-left ticks=[0-9]+ captures=[0-9]+ same_op=1 main_rank=3 muted=1$"
    FILES early-esc/before.idx early-esc/events.txt browse-left/returned.bmp)
  vesk_check_test(NAME demo OPTION --demo-checks LABEL check-route SAVE_FIXTURE ${op_visit_saves}
    ARGS --pmd-driver none
    LINES "^DEMO rank=0 abort=0 visits=4 fresh_op=1 ordinary_main=1 muted=1$"
          "^DEMO rank=0 abort=1 visits=4 fresh_op=1 ordinary_main=1 muted=1$"
          "^DEMO rank=3 abort=0 visits=4 fresh_op=1 ordinary_main=1 muted=1$"
          "^DEMO rank=3 abort=1 visits=4 fresh_op=1 ordinary_main=1 muted=1$"
    FILES rank0-abort0/events.txt rank0-abort0/demo4-frame3000.bmp rank3-abort1/demo4-frame64.bmp
          rank3-abort1/demo4-returned.bmp)
  # With the resident driver: the start-up's logo waits on the song's measures. Ten captures of
  # every demo.
  set(demo_pictures "")
  foreach(demo 1 2 3 4)
    foreach(frame 1 2 3 72 73 74 1952 3379 3709 3996)
      list(APPEND demo_pictures demo${demo}-frame${frame}.indices demo${demo}-frame${frame}.rgb
        demo${demo}-frame${frame}.tram)
    endforeach()
  endforeach()
  vesk_check_test(NAME demo-pictures OPTION --demo-pictures LABEL check-route SAVE_FIXTURE ${op_visit_saves}
    FILES state.txt displays.txt shake.txt item-splashes.txt text-refreshes.txt startup-events.txt
          configuration-events.txt save/PAVO.CFG ${demo_pictures})
  foreach(name demo-entry-palette op-music op-ranking demo demo-pictures)
    if(TEST check_${name})
      set_tests_properties(check_${name} PROPERTIES FIXTURES_REQUIRED "vesk_check_image;vesk_op_visit_saves")
    endif()
  endforeach()
endif()
