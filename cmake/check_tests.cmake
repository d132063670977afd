# Check modes of the program as ctests on the synthetic game image.
#
#   vesk_check_test(NAME name OPTION --x-checks [LABEL check|check-route] [ARGS extra arguments...]
#                   [SAVE_FIXTURE dirs...] [RESTART] [SCREENSHOT_DIR] [KEEP]
#                   [LINES regex...] [FILES relative paths...] [CONTENTS path=regex...]
#                   [STDOUT_BYTES_PER_LINE n])
#
# Each test runs the executable of this build on the image that the fixture test "check_image"
# writes with vesk-synthetic: --hdi IMAGE --font-bmp FONT --mute --save-dir SAVE OPTION CHECK ARGS,
# with HOME and XDG_DATA_HOME inside the test's own temporary directory, so that neither the run
# nor a fault in it can reach a real per-user folder. SAVE is a fresh copy of the SAVE_FIXTURE
# directories, in their order (or an empty directory); CHECK is a directory that does not exist
# yet (SCREENSHOT_DIR: one that does, for the screenshot options, whose directories must exist). In ARGS, @CHECK@ and @SAVE@ stand for
# the two paths and @IMAGE@ for the image's directory, which also holds the OPNA rhythm ROM
# (routes: ARGS --pmd-driver none; OPNA sound: ARGS --pmd-driver pmd86 --opna-rom
# @IMAGE@/rhythm.rom). With SCREENSHOT_DIR the option's own value comes first in ARGS (for
# example @CHECK@/title.bmp) instead of CHECK. The test asserts status 0, at least one line of
# standard output matching each regex of LINES, every one of FILES inside CHECK, and for each
# path=regex of CONTENTS a line of CHECK/path matching the regex; then it deletes its directory
# (KEEP: it leaves it, for a later test that takes files from ${VESK_CHECK_DIR}/NAME/check).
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
  cmake_parse_arguments(PARSE_ARGV 0 arg "RESTART;SCREENSHOT_DIR;KEEP" "NAME;OPTION;LABEL;STDOUT_BYTES_PER_LINE"
    "ARGS;LINES;FILES;SAVE_FIXTURE;CONTENTS")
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
    string(REPLACE ";" "|" save_fixtures "${arg_SAVE_FIXTURE}")
    string(REPLACE ";" "|" contents "${arg_CONTENTS}")
    add_test(NAME check_${test} COMMAND ${CMAKE_COMMAND}
      -DEXE=$<TARGET_FILE:vesk-rodu64>
      -DIMAGE=${VESK_CHECK_DIR}/image
      -DWORK=${VESK_CHECK_DIR}/${arg_NAME}
      -DOPTION=${arg_OPTION}
      -DARGS=${args}
      -DSAVE_FIXTURE=${save_fixtures}
      -DPHASE=${phase}
      -DLAST_PHASE=$<IF:$<BOOL:${arg_RESTART}>,1,>
      -DSCREENSHOT_DIR=${arg_SCREENSHOT_DIR}
      -DLINES=${lines}
      -DFILES=${files}
      -DCONTENTS=${contents}
      -DKEEP=${arg_KEEP}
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

# --natural-route-checks and --sampled-input-checks. The routes: (a) a normal game from an empty
# save directory to the next fresh title, (b) the Extra stage on the save (a) left, (c) 3,000
# ticks with the render costs; nothing judged depends on music.
set(VESK_NATURAL_PLANS ${CMAKE_BINARY_DIR}/check-fixtures/natural-route)
file(WRITE ${VESK_NATURAL_PLANS}/normal/route-plan.txt "1 0 100000 0 99 0\n")
file(WRITE ${VESK_NATURAL_PLANS}/extra/route-plan.txt "1 0 40000 0 99 1\n")
file(WRITE ${VESK_NATURAL_PLANS}/render-cost/route-plan.txt "1 0 3000 1 99 0\n")
vesk_check_test(NAME natural-route OPTION --natural-route-checks LABEL check-route KEEP
  ARGS --pmd-driver none SAVE_FIXTURE ${VESK_NATURAL_PLANS}/normal
  LINES "^NATURAL exploration tick 0 stage 0 generation " "^NATURAL exploration tick 4096 stage "
    "^NATURAL exploration finished tick [0-9]+ fresh OP 1 ending 1$"
  FILES startup-menu.bmp ending-name.txt fresh-op.bmp inputs.txt state.txt stage-0-generation-2.bmp
    stage-1-generation-2.bmp stage-2-generation-2.bmp stage-3-generation-2.bmp stage-4-generation-2.bmp
    stage-5-generation-2.bmp
  CONTENTS "result.txt=^ticks [0-9]+ fresh_op 1 gameover_visits [0-9]+ ending_visits 1 registration_visits 1 extra_visits 0 render_every 0$")
vesk_check_test(NAME natural-route-extra OPTION --natural-route-checks LABEL check-route
  ARGS --pmd-driver none
  SAVE_FIXTURE ${VESK_CHECK_DIR}/natural-route/check/save ${VESK_NATURAL_PLANS}/extra
  LINES "^NATURAL exploration finished tick [0-9]+ fresh OP 1 ending 0$"
  FILES fresh-op.bmp stage-6-generation-2.bmp
  CONTENTS "result.txt=^ticks [0-9]+ fresh_op 1 gameover_visits [0-9]+ ending_visits 0 registration_visits 1 extra_visits 1 render_every 0$")
if(TEST check_natural-route-extra)
  set_tests_properties(check_natural-route-extra PROPERTIES DEPENDS check_natural-route)
endif()
vesk_check_test(NAME natural-route-render-cost OPTION --natural-route-checks LABEL check-route
  ARGS --pmd-driver none SAVE_FIXTURE ${VESK_NATURAL_PLANS}/render-cost
  LINES "^NATURAL exploration finished tick 3000 fresh OP 0 ending 0$"
  CONTENTS "render-cost.tsv=^tick stage frame scene bullets turbo before after advance_ns repaint_ns$"
    "render-cost.tsv=^2999 " "result.txt=^ticks 3000 fresh_op 0 .* render_every 1$")
vesk_check_test(NAME sampled-input OPTION --sampled-input-checks ARGS --pmd-driver none
  FILES polls.txt unobserved-polls.txt trace/window.tsv trace/input.tsv joystick-polls.txt host-joystick-polls.txt
  CONTENTS "result.txt=^sampled_frontend=pass polls=[0-9]+ frames=3 observer_equal=1$"
    "elapsed-result.txt=^elapsed_frontend=pass frames=4 polls=9 scalar_and_shift_reads=81 final_matrix_shortcut_rejected=1 focus_release=1$"
    "joystick-result.txt=^joystick_frontend=pass frames=4 polls=9 enable_reads=9 pin_reads=7 observer_equal=1$"
    "host-joystick-result.txt=^host_joystick_frontend=pass menu_confirms=3 frames=4 polls=9 pin_reads=8 observer_equal=1$")
