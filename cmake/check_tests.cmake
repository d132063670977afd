# Check modes of the program as ctests on the synthetic game image.
#
#   vesk_check_test(NAME name OPTION --x-checks [LABEL check|check-route] [ARGS extra arguments...]
#                   [SAVE_FIXTURE dirs...] [RESTART] [SCREENSHOT_DIR] [KEEP]
#                   [LINES regex...] [FILES relative paths...] [CONTENTS path=regex...]
#                   [STDOUT_BYTES_PER_LINE n] [GOLDEN_FILES globs...] [GOLDEN_DROP regex...]
#                   [DIGEST_FILES globs...] [DIGEST_SKIP regex...] [REMOVE_AFTER dir])
#
# Each test runs the executable of this build on the image that the fixture test "check_image"
# writes with vesk-synthetic (the modes that play the demo recordings also need
# "check_demo_recordings", which requires each recording to last its demo): --hdi IMAGE --font-bmp FONT --mute --save-dir SAVE OPTION CHECK ARGS,
# with HOME and XDG_DATA_HOME inside the test's own temporary directory, so that neither the run
# nor a fault in it can reach a real per-user folder. SAVE is a fresh copy of the SAVE_FIXTURE
# directories, in their order (or an empty directory); CHECK is a directory that does not exist
# yet (SCREENSHOT_DIR: one that does, for the screenshot options, whose directories must exist).
# In ARGS, @CHECK@ and @SAVE@ stand for the two paths and @IMAGE@ for the image's directory, which also holds the OPNA rhythm ROM
# (routes: ARGS --pmd-driver none; OPNA sound: ARGS --pmd-driver pmd86 --opna-rom
# @IMAGE@/rhythm.rom). ${VESK_CHECK_DIR}/fixtures holds the save directories of the fixture tree
# (tests/support/fixture_tree.hpp), usable as SAVE_FIXTURE; the ending scripts' page checkpoint
# lists ("_ED000.TXT-checkpoints.txt" ...) are in its "ending" folders, not beside the image. With SCREENSHOT_DIR the
# option's own value comes first in ARGS (for example @CHECK@/title.bmp) instead of CHECK. The test asserts status 0, at least one line of
# standard output matching each regex of LINES, every one of FILES inside CHECK, and for each
# path=regex of CONTENTS a line of CHECK/path matching the regex; then it deletes its directory
# (KEEP: it leaves it, for a later test that takes files from ${VESK_CHECK_DIR}/NAME/check).
# STDOUT_BYTES_PER_LINE: standard output is binary captures; only its size is tested, which must
# be the given number of bytes for every line of CHECK/snapshots.txt.
# STDOUT_RECORD n: standard output is binary captures of n bytes each, piped (never stored) into
# "vesk-fixture digest n", both commands required to succeed; one digest for every line of
# CHECK/snapshots.txt. PAIRED regex: every snapshot line that matches (a "-paint0" fixture) has
# its "-paint1" twin, in the same order and with the same digests, and no other "-paint1" line
# exists. LINES_FILE name: LINES are matched against CHECK/name instead of standard output.
# LINE_COUNTS name=n...: the files inside CHECK hold exactly n lines.
# RESTART: two tests, NAME-phase0 then NAME-phase1, sharing one save directory that holds
# "phase.txt" with 0 and then 1, each with its own check directory.
# REMOVE_AFTER dir: removed once the test passed (the directory a KEEP test left for it).
#
# Every test is also compared with its pinned run under tests/goldens/checks (test name without
# "check_"): TEST.txt holds the summary lines (standard output, or LINES_FILE) with the test's
# directory written as <work>, then each file matching the GOLDEN_FILES globs (relative to CHECK),
# each after a "==== " header line; a line starting with a match of a GOLDEN_DROP regex is left
# out of both (times and other noise). TEST.digests holds the digest of every capture record
# (STDOUT_RECORD) and of every file matching the DIGEST_FILES globs (default *, recursive), except
# paths matching a DIGEST_SKIP regex. A difference fails the test with a diff and keeps its
# directory. With VESK_UPDATE_GOLDEN=1 in the environment the tests write the goldens instead:
#   VESK_UPDATE_GOLDEN=1 ctest --test-dir build/dev -L check -j3
# and a person reads the diff before it is committed.
#
# Label "check": quick modes, also run in the sanitizer build. "check-route": the long stage and
# Extra routes, registered only in builds without sanitizers.

set(VESK_CHECK_DIR ${CMAKE_BINARY_DIR}/check-runs)
set(VESK_CHECK_GOLDENS ${CMAKE_SOURCE_DIR}/tests/goldens/checks)
find_program(VESK_DIFF diff)

function(vesk_check_image)
  if(NOT TARGET vesk-synthetic OR NOT TARGET vesk-rodu64 OR TEST check_image)
    return()
  endif()
  file(MAKE_DIRECTORY ${VESK_CHECK_DIR}/image)
  add_test(NAME check_image COMMAND vesk-synthetic ${VESK_CHECK_DIR}/image/game.hdi
    --font-bmp ${VESK_CHECK_DIR}/image/font.bmp --rom ${VESK_CHECK_DIR}/image/rhythm.rom
    --fixtures ${VESK_CHECK_DIR}/fixtures)
  set_tests_properties(check_image PROPERTIES FIXTURES_SETUP vesk_check_image LABELS "check;check-route")
  # Whether the demo recordings in the image last their whole demo: only the modes that play the
  # demos need it, the others judge the image whatever the demos do.
  add_test(NAME check_demo_recordings COMMAND vesk-synthetic --check-demos)
  set_tests_properties(check_demo_recordings PROPERTIES FIXTURES_SETUP vesk_check_demos LABELS "check;check-route")
endfunction()

function(vesk_check_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "RESTART;SCREENSHOT_DIR;KEEP"
    "NAME;OPTION;LABEL;STDOUT_BYTES_PER_LINE;STDOUT_RECORD;PAIRED;LINES_FILE;REMOVE_AFTER"
    "ARGS;LINES;FILES;SAVE_FIXTURE;CONTENTS;LINE_COUNTS;GOLDEN_FILES;GOLDEN_DROP;DIGEST_FILES;DIGEST_SKIP")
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
    set(digest "")
    if(TARGET vesk-fixture)
      set(digest $<TARGET_FILE:vesk-fixture>)
    endif()
    if(NOT arg_DIGEST_FILES)
      set(arg_DIGEST_FILES "*")
    endif()
    # Lists travel to the script with "|" between their items.
    foreach(list ARGS LINES FILES LINE_COUNTS SAVE_FIXTURE CONTENTS GOLDEN_FILES GOLDEN_DROP DIGEST_FILES DIGEST_SKIP)
      string(REPLACE ";" "|" passed_${list} "${arg_${list}}")
    endforeach()
    add_test(NAME check_${test} COMMAND ${CMAKE_COMMAND}
      -DEXE=$<TARGET_FILE:vesk-rodu64>
      -DIMAGE=${VESK_CHECK_DIR}/image
      -DWORK=${VESK_CHECK_DIR}/${arg_NAME}
      -DOPTION=${arg_OPTION}
      -DARGS=${passed_ARGS}
      -DSAVE_FIXTURE=${passed_SAVE_FIXTURE}
      -DPHASE=${phase}
      -DLAST_PHASE=$<IF:$<BOOL:${arg_RESTART}>,1,>
      -DSCREENSHOT_DIR=${arg_SCREENSHOT_DIR}
      -DLINES=${passed_LINES}
      -DFILES=${passed_FILES}
      -DCONTENTS=${passed_CONTENTS}
      -DKEEP=${arg_KEEP}
      -DSTDOUT_BYTES_PER_LINE=${arg_STDOUT_BYTES_PER_LINE}
      -DSTDOUT_RECORD=${arg_STDOUT_RECORD}
      -DDIGEST=${digest}
      -DPAIRED=${arg_PAIRED}
      -DLINES_FILE=${arg_LINES_FILE}
      -DLINE_COUNTS=${passed_LINE_COUNTS}
      -DGOLDEN=${VESK_CHECK_GOLDENS}/${test}
      -DGOLDEN_FILES=${passed_GOLDEN_FILES}
      -DGOLDEN_DROP=${passed_GOLDEN_DROP}
      -DDIGEST_FILES=${passed_DIGEST_FILES}
      -DDIGEST_SKIP=${passed_DIGEST_SKIP}
      -DDIFF=${VESK_DIFF}
      -DREMOVE_AFTER=${arg_REMOVE_AFTER}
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

# --gameover-checks, --bomb-checks, --pause-checks, --registration-checks.
set(gameover_lines "")
foreach(c 0 1)
  foreach(entry p0-paint0-g0:continue:1 p0-paint1-g0:continue:1 p1-paint0-g0:score_maine_pending:0
      p1-paint1-g0:score_maine_pending:0 p2-paint0-g0:score_maine_pending:0 p3-paint0-g0:continue:1
      p3-paint0-g1:continue:2 p3-paint0-g2:continue:3 p3-paint0-g3:score_maine_pending:3
      p4-paint0-g0:failed_writer:0 p5-paint0-g0:continue:1 p5-paint1-g0:continue:1)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 result)
    list(GET entry 2 credits)
    set(clock "frame=[0-9]+ std=[0-9]+")
    if(name MATCHES "-g0$" AND NOT name MATCHES "^p5")
      set(clock "frame=104 std=105")
    endif()
    list(APPEND gameover_lines
      "^GAMEOVER fixture=c${c}-${name} ${clock} ticks=[0-9]+ result=${result} credits=${credits} frozen=1 muted=1$")
  endforeach()
endforeach()
vesk_check_test(NAME gameover OPTION --gameover-checks LABEL check-route STDOUT_RECORD 1032000
  PAIRED "^c[01]-p[015]-paint0-" LINES_FILE trace.txt LINES ${gameover_lines}
  LINE_COUNTS trace.txt=42
  CONTENTS "c0-p1-paint0-g0/events.txt=^[0-9]+ 12 0 0 4 0 -$" "c1-p3-paint0-g3/events.txt=^[0-9]+ 12 0 0 4 0 -$"
  GOLDEN_FILES */events.txt */initial.txt */end.txt GOLDEN_DROP "[0-9]+ 0 [-0-9]+ [-0-9]+ [-0-9]+ [-0-9]+ "
  FILES finite.std c0-p0-paint0-g0/events.txt c0-p0-paint0-g0/initial.indices c0-p0-paint0-g0/initial.tram
  c0-p0-paint0-g0/initial.pal c0-p3-paint0-g3/end.txt c1-p4-paint0-g0/end.txt)
set(bomb_lines "")
foreach(c 0 1)
  foreach(p 0 1 2)
    set(misses 0)
    if(p EQUAL 2)
      set(misses 1)
    endif()
    foreach(paint 0 1)
      list(APPEND bomb_lines "^c${c}-p${p}-paint${paint} steps=227 misses=${misses} rng=[0-9]+ muted=1$")
    endforeach()
  endforeach()
endforeach()
vesk_check_test(NAME bomb OPTION --bomb-checks LABEL check-route STDOUT_RECORD 1536000 PAIRED "^c[01]-p[012]-paint0 "
  LINES_FILE trace.txt LINES ${bomb_lines} LINE_COUNTS trace.txt=24 frames.txt=2724 snapshots.txt=252
  FILES finite.std)
set(pause_lines "")
set(pause_files "")
foreach(p 0 1)
  foreach(k 0 1 2 3)
    set(quit 0)
    if(k GREATER 1)
      set(quit 1)
    endif()
    list(APPEND pause_lines "^PAUSE fixture=${p}-${k} quit=${quit} frozen_frame=[0-9]+ generation=[0-9]+ actor_rng_frozen=1 muted=1$")
    list(APPEND pause_files ${p}-${k}/PAVO.CFG ${p}-${k}-menu.bmp ${p}-${k}-tram.bin)
  endforeach()
  list(APPEND pause_files ${p}-2-quit-selected.bmp)
endforeach()
vesk_check_test(NAME pause OPTION --pause-checks LINES ${pause_lines} FILES ${pause_files})
set(registration_lines "")
foreach(c 0 1)
  foreach(d 0 1 2 3 4)
    foreach(k 0 1 2)
      list(APPEND registration_lines
        "^REGISTRATION fixture=${c}-${d}-${k} generation=[0-9]+ save_bytes=1960 fresh_op=1 second_main=1 muted=1$")
    endforeach()
  endforeach()
endforeach()
vesk_check_test(NAME registration OPTION --registration-checks LABEL check-route LINES ${registration_lines}
  FILES 0-0-0-table.bmp 0-0-0-name.bmp 0-0-0-op.bmp 1-4-2-op.bmp 1-4-2/ZEPHRA.SCR)
# --startup-checks, --setup-checks, --configuration-checks: both phases through scripts/restart-checks.
if(TARGET vesk-synthetic AND TARGET vesk-rodu64 AND TARGET vesk-fixture)
  foreach(mode IN ITEMS startup setup configuration)
    # The setup checks are quick enough for the sanitizer build too.
    if(mode STREQUAL "setup")
      set(label check)
    elseif(VESK_SANITIZE OR VESK_FUZZ)
      continue()
    else()
      set(label check-route)
    endif()
    vesk_check_image()
    add_test(NAME check_restart_${mode} COMMAND ${CMAKE_SOURCE_DIR}/scripts/restart-checks
      $<TARGET_FILE:vesk-rodu64> ${VESK_CHECK_DIR}/image/game.hdi ${mode} ${VESK_CHECK_DIR}/restart-${mode})
    set(fixtures vesk_check_image)
    if(mode STREQUAL "configuration")
      list(APPEND fixtures vesk_check_demos)  # its second route plays a demo
    endif()
    set_tests_properties(check_restart_${mode} PROPERTIES LABELS ${label} FIXTURES_REQUIRED "${fixtures}"
      TIMEOUT 900 ENVIRONMENT
      "VESK_FIXTURE=$<TARGET_FILE:vesk-fixture>;VESK_RESTART_GOLDEN=${VESK_CHECK_GOLDENS}/restart_${mode}.txt")
  endforeach()
endif()
# Menu and first-MAIN fixtures: the pictures and shooting (quick); combat, barrage and midboss (long).
vesk_check_test(NAME menu-main-pictures OPTION --options-screenshot SCREENSHOT_DIR
  ARGS @CHECK@/options.bmp --character-screenshot @CHECK@/character.bmp --shot-screenshot @CHECK@/shot.bmp
    --handoff-screenshot @CHECK@/handoff.bmp --main-screenshot @CHECK@/main.bmp --shooting-screenshots @CHECK@
  LINES "^options 640x400 screenshot=.*/options\\.bmp$" "^character selection 640x400 screenshot=.*/character\\.bmp$"
    "^shot selection 640x400 screenshot=.*/shot\\.bmp$" "^MAIN handoff 640x400 screenshot=.*/handoff\\.bmp$"
    "^MAIN scene frames=60 player=5232,2960 screenshot=.*/main\\.bmp$"
    "^MAIN shooting power=128 screenshot=.*/tarin-a\\.bmp$" "^MAIN shooting power=128 screenshot=.*/tarin-b\\.bmp$"
    "^MAIN shooting power=128 screenshot=.*/kessla-a\\.bmp$" "^MAIN shooting power=128 screenshot=.*/kessla-b\\.bmp$"
  FILES options.bmp character.bmp shot.bmp handoff.bmp main.bmp tarin-a.bmp tarin-b.bmp kessla-a.bmp kessla-b.bmp)
set(menu_main_fights tarin.bmp tarin-bullets.bmp kessla.bmp kessla-bullets.bmp)
foreach(case tarin-idle tarin-shot kessla-idle kessla-shot)
  foreach(step 3101 3388 3484 3517 4000 4500)
    list(APPEND menu_main_fights ${case}-${step}.bmp)
  endforeach()
endforeach()
vesk_check_test(NAME menu-main-fights OPTION --combat-screenshots LABEL check-route SCREENSHOT_DIR
  ARGS @CHECK@ --midboss-screenshots @CHECK@
  LINES "^MAIN combat frames=1200 killed=[1-9][0-9]* .*/tarin\\.bmp$" "^MAIN combat frames=1200 killed=[1-9][0-9]* .*/kessla\\.bmp$"
    "^MAIN barrage rank=Lunatic frames=900 bullets=[1-9][0-9]* .*/tarin-bullets\\.bmp$"
    "^MAIN barrage rank=Lunatic frames=900 bullets=[1-9][0-9]* .*/kessla-bullets\\.bmp$"
    "^MAIN midboss case=tarin-idle-4500 active=0 " "^MAIN midboss case=tarin-shot-4500 active=0 "
    "^MAIN midboss case=kessla-idle-4500 active=0 " "^MAIN midboss case=kessla-shot-4500 active=0 "
  FILES ${menu_main_fights})
# --caddel-screenshots and --dialog-screenshots: the stage-1 boss fight and stage 1 through both dialogues.
vesk_check_test(NAME caddel-screenshots OPTION --caddel-screenshots ARGS @CHECK@ --pmd-driver none SCREENSHOT_DIR
  LABEL check-route
  LINES "^MAIN Caddel fixture=normal-tarin-idle-0 frame=.*/normal-tarin-idle-0\\.bmp$"
        "^MAIN Caddel fixture=lunatic-kessla-shot-254-at-16 "
        "^MAIN Caddel stopped rank=Normal character=0 shooting=0 frames=[0-9]+ bonus=0 dialog=pending$"
        "^MAIN Caddel stopped rank=Lunatic character=1 shooting=1 frames=[0-9]+ bonus=[1-9][0-9]* dialog=pending$"
  FILES normal-tarin-idle-0.bmp normal-tarin-shot-255.bmp lunatic-kessla-idle-254-at-8.bmp
        lunatic-kessla-shot-4-at-160.bmp)
vesk_check_test(NAME dialog-screenshots OPTION --dialog-screenshots ARGS @CHECK@ --pmd-driver none SCREENSHOT_DIR
  LABEL check-route
  LINES "^MAIN dialog fixture=normal-tarin-idle-0 frame=4728 "
        "^MAIN dialog fixture=lunatic-kessla-shot-7 "
        "^MAIN dialog stopped character=0 rank=Normal shooting=0 entry_frame=4728 .* departure_frames=488 .* stage=1 .*progression=next_stage_resources_pending$"
        "^MAIN dialog stopped character=1 rank=Lunatic shooting=1 entry_frame=4728 .* departure_frames=488 .* stage=1 .*progression=next_stage_resources_pending$"
  FILES normal-tarin-idle-0.bmp normal-kessla-shot-3.bmp lunatic-tarin-idle-5.bmp lunatic-kessla-shot-7.bmp)
# --ordinary-trace-checks with its stage-epoch continuation. It replays the reviewed plans kept in
# the source tree; check_trace_plans records them with vesk-fixture and compares.
if(TARGET vesk-fixture AND TARGET vesk-rodu64 AND NOT VESK_SANITIZE AND NOT VESK_FUZZ)
  add_test(NAME check_trace_plans COMMAND ${CMAKE_COMMAND} -DFIXTURE=$<TARGET_FILE:vesk-fixture>
    -DOUT=${VESK_CHECK_DIR}/trace-plans -DREVIEWED=${VESK_CHECK_GOLDENS}/trace-plans -DDIFF=${VESK_DIFF}
    -P ${CMAKE_SOURCE_DIR}/cmake/run_trace_plans.cmake)
  set_tests_properties(check_trace_plans PROPERTIES LABELS check-route TIMEOUT 600)
  vesk_check_test(NAME ordinary-trace OPTION --ordinary-trace-checks LABEL check-route ARGS --pmd-driver none
    SAVE_FIXTURE ${VESK_CHECK_GOLDENS}/trace-plans
    FILES state.txt display-clock.txt homing.txt owners.txt consumed.txt blocks.txt gameover-blocks.txt
          gameover-events.txt pools.bin popup-state.txt title-state.txt popup-rows.bin title-rows.bin result.txt
          stage-native.jsonl stage1-tail-pools.bin stage2-pools.bin stage2-blocks.txt stage2-consumed.txt
          stage3-pools.bin stage3-consumed.txt stage3-blocks.txt stage-pictures.txt stage-palettes.txt
          stage-clear.json)
  # Only ordered after the recording, for an update run that rewrites the plans.
  set_tests_properties(check_ordinary-trace PROPERTIES DEPENDS check_trace_plans)
endif()
# --natural-route-checks and --sampled-input-checks. The routes: (a) a normal game from an empty
# save directory to the next fresh title, (b) the Extra stage on the save (a) left, (c) 3,000
# ticks with the render costs; nothing judged depends on music, yet the front end's sound hook
# sees every song MAIN requests.
set(VESK_NATURAL_PLANS ${CMAKE_BINARY_DIR}/check-fixtures/natural-route)
file(WRITE ${VESK_NATURAL_PLANS}/normal/route-plan.txt "1 0 100000 0 99 0\n")
file(WRITE ${VESK_NATURAL_PLANS}/extra/route-plan.txt "1 0 40000 0 99 1\n")
file(WRITE ${VESK_NATURAL_PLANS}/render-cost/route-plan.txt "1 0 3000 1 99 0\n")
# By name, the songs character 0 requests: each stage's "ST0" + stage digit ("ST" + character +
# "0" for stage 1) on entry, and the boss song the synthetic dialogue text loads before each boss
# (synthetic_boss_song: "st0<stage>b"; the Extra's two bosses "st06b" and "st06c"). The golden
# keeps the loads and driver commands in order; effect plays and frame updates are left out.
set(natural_songs "")
foreach(s 0 1 2 3 4 5)
  list(APPEND natural_songs "actions.txt=^[0-9]+ 4 1536 ST0${s}$" "actions.txt=^[0-9]+ 4 1536 st0${s}b$")
endforeach()
set(natural_actions_drop "[0-9]+ [012] ")
vesk_check_test(NAME natural-route OPTION --natural-route-checks LABEL check-route KEEP
  ARGS --pmd-driver none SAVE_FIXTURE ${VESK_NATURAL_PLANS}/normal
  LINES "^NATURAL exploration tick 0 stage 0 generation " "^NATURAL exploration tick 4096 stage "
    "^NATURAL exploration finished tick [0-9]+ fresh OP 1 ending 1$"
  FILES startup-menu.bmp ending-name.txt fresh-op.bmp inputs.txt state.txt stage-0-generation-2.bmp
    stage-1-generation-2.bmp stage-2-generation-2.bmp stage-3-generation-2.bmp stage-4-generation-2.bmp
    stage-5-generation-2.bmp
  CONTENTS "result.txt=^ticks [0-9]+ fresh_op 1 gameover_visits [0-9]+ ending_visits 1 registration_visits 1 extra_visits 0 render_every 0$"
    ${natural_songs}
  GOLDEN_FILES actions.txt GOLDEN_DROP ${natural_actions_drop})
vesk_check_test(NAME natural-route-extra OPTION --natural-route-checks LABEL check-route
  ARGS --pmd-driver none
  SAVE_FIXTURE ${VESK_CHECK_DIR}/natural-route/check/save ${VESK_NATURAL_PLANS}/extra
  REMOVE_AFTER ${VESK_CHECK_DIR}/natural-route
  LINES "^NATURAL exploration finished tick [0-9]+ fresh OP 1 ending 0$"
  FILES fresh-op.bmp stage-6-generation-2.bmp
  CONTENTS "result.txt=^ticks [0-9]+ fresh_op 1 gameover_visits [0-9]+ ending_visits 0 registration_visits 1 extra_visits 1 render_every 0$"
    "actions.txt=^0 4 1536 ST06$" "actions.txt=^[0-9]+ 4 1536 st06b$" "actions.txt=^[0-9]+ 4 1536 st06c$"
  GOLDEN_FILES actions.txt GOLDEN_DROP ${natural_actions_drop})
if(TEST check_natural-route-extra)
  set_tests_properties(check_natural-route-extra PROPERTIES DEPENDS check_natural-route)
endif()
vesk_check_test(NAME natural-route-render-cost OPTION --natural-route-checks LABEL check-route
  ARGS --pmd-driver none SAVE_FIXTURE ${VESK_NATURAL_PLANS}/render-cost
  LINES "^NATURAL exploration finished tick 3000 fresh OP 0 ending 0$"
  DIGEST_SKIP "^render-cost\\.tsv$"  # it holds times
  CONTENTS "render-cost.tsv=^tick stage frame scene bullets turbo before after advance_ns repaint_ns$"
    "render-cost.tsv=^2999 " "result.txt=^ticks 3000 fresh_op 0 .* render_every 1$")
vesk_check_test(NAME sampled-input OPTION --sampled-input-checks ARGS --pmd-driver none
  DIGEST_SKIP "^trace/"  # the host trace records times
  FILES polls.txt unobserved-polls.txt trace/window.tsv trace/input.tsv joystick-polls.txt host-joystick-polls.txt
  CONTENTS "result.txt=^sampled_frontend=pass polls=[0-9]+ frames=3 observer_equal=1$"
    "elapsed-result.txt=^elapsed_frontend=pass frames=4 polls=9 scalar_and_shift_reads=81 final_matrix_shortcut_rejected=1 focus_release=1$"
    "joystick-result.txt=^joystick_frontend=pass frames=4 polls=9 enable_reads=9 pin_reads=7 observer_equal=1$"
    "host-joystick-result.txt=^host_joystick_frontend=pass menu_confirms=3 frames=4 polls=9 pin_reads=8 observer_equal=1$")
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
      set(demos "")
      if(name MATCHES "^demo")
        set(demos vesk_check_demos)
      endif()
      set_tests_properties(check_${name} PROPERTIES FIXTURES_REQUIRED "vesk_check_image;vesk_op_visit_saves;${demos}")
    endif()
  endforeach()
endif()
# --op-score-checks: the fixture tree's plan, then the six registration fixtures.
vesk_check_test(NAME op-score OPTION --op-score-checks SAVE_FIXTURE ${VESK_CHECK_DIR}/fixtures/op-scores
  ARGS --pmd-driver none
  LINES "^OP_SCORE no-file extra=0 physical_restart=1 muted=1$"
        "^OP_SCORE lunatic-c1s1 extra=1 physical_restart=1 muted=1$"
        "^OP_SCORE all-clears extra=1 physical_restart=1 muted=1$"
        "^OP_SCORE_REGISTRATION registration-c0-r1 writer_close=1 fresh_op=1 extra_main=1 physical_restart=1 muted=1$"
        "^OP_SCORE_REGISTRATION registration-c1-r3 writer_close=1 fresh_op=1 extra_main=1 physical_restart=1 muted=1$"
  CONTENTS "lunatic-c1s1/selection.txt=^1 1 6$" "lunatic-c1s1/restart/selection.txt=^0 0 0$"
    "registration-c1-r3/read.txt=^1 3 2 00000000000000000200 [0-9a-f]+ [0-9a-f]+ 0001$")
# --sound-scene-checks (options, menus, then the score route on DIR/score) and --score-route-checks alone.
set(score_route_lines "")
set(score_route_contents "")
foreach(c 0 1)
  foreach(r 0 1 2 3)
    set(variants 0 1 2)
    if(r EQUAL 1)
      set(variants 0 1 2 3 4)
    endif()
    foreach(p IN LISTS variants)
      set(name c${c}-r${r}-p${p})
      if(p EQUAL 3)
        list(APPEND score_route_lines "^SCORE_ROUTE_FAILED ${name} save muted=1$")
        list(APPEND score_route_contents "${name}/failure.txt=^FAILED save [0-9]+ fresh_op=0 muted=1$")
      elseif(p EQUAL 4)
        list(APPEND score_route_lines "^SCORE_ROUTE_FAILED ${name} op_recreate muted=1$")
        list(APPEND score_route_contents "${name}/failure.txt=^FAILED op_recreate 0 fresh_op=0 muted=1$")
      else()
        list(APPEND score_route_lines
          "^SCORE_ROUTE ${name} score_digits=[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9] std=[0-9]+ frames=[0-9]+ gameover_ticks=[0-9]+ fresh_op=1 second_main=1 muted=1$")
        list(APPEND score_route_contents "${name}/flow.txt=^4 [0-9]+$")
      endif()
    endforeach()
  endforeach()
endforeach()
set(score_route_files c0-r0-p0/finite.std c0-r0-p0/delay.bmp c0-r0-p0/registration-start.bmp
  c0-r0-p0/registration-edit.bmp c0-r0-p0/verdict.bmp c0-r0-p0/fresh-op.bmp c0-r0-p0/save/ZEPHRA.SCR
  c1-r3-p2/full-name.bmp c1-r1-p3/committed-before c1-r1-p3/flow.txt c1-r1-p4/save)
vesk_check_test(NAME score-route OPTION --score-route-checks LABEL check-route ARGS --pmd-driver none
  LINES ${score_route_lines} FILES ${score_route_files} CONTENTS ${score_route_contents})
set(sound_scene_lines "^SOUND_OPTIONS 216 actual OP option actions muted=1$")
foreach(c 0 1)
  foreach(paint 0 1)
    list(APPEND sound_scene_lines "^SOUND_SCENE c${c} paint=${paint} retained_op=1 fresh_op=1 main=1 muted=1$")
  endforeach()
endforeach()
set(sound_scene_files options/0/sound.txt options/0/case.txt options/215/save/PAVO.CFG menus/c1-paint1/sound.txt
  score/c0-r0-p0/sound.txt score/c0-r0-p0/save/PAVO.CFG score/c1-r1-p4/sound.txt)
foreach(file IN LISTS score_route_files)
  list(APPEND sound_scene_files score/${file})
endforeach()
list(TRANSFORM score_route_contents PREPEND score/ OUTPUT_VARIABLE sound_scene_contents)
# By name, the song file each board loaded (in hexadecimal): "ST00.m26" and "ST10.m26", the stage-1
# songs of characters 0 and 1, and "NAME.m26" for the name entry.
foreach(paint 0 1)
  list(APPEND sound_scene_contents "menus/c0-paint${paint}/sound.txt= 535430302e6d32360000000000 "
    "menus/c1-paint${paint}/sound.txt= 535431302e6d32360000000000 ")
endforeach()
list(APPEND sound_scene_contents "score/c0-r0-p0/sound.txt= 4e414d452e6d32360000000000 "
  "score/c1-r1-p3/sound.txt= 535431302e6d32360000000000 ")
# The group keeps the resident driver: its traces record the loaded song file of each board.
vesk_check_test(NAME sound-scene OPTION --sound-scene-checks LABEL check-route
  LINES ${sound_scene_lines} ${score_route_lines} FILES ${sound_scene_files} CONTENTS ${sound_scene_contents}
  GOLDEN_FILES menus/*/sound.txt score/*/sound.txt)

# --sound-checks: twelve cases of MAIN's beeper effects; the summary lines land in trace.txt.
set(sound_lines "")
set(sound_files "")
foreach(c 0 1)
  foreach(p 0 1 2)
    foreach(paint 0 1)
      set(waits "0")
      if(p EQUAL 2)
        set(waits "[1-9][0-9][0-9]+")  # the mode itself requires more than 100
      endif()
      list(APPEND sound_lines
        "^c${c}-p${p}-paint${paint} updates=[1-9][0-9]* plays=[1-9][0-9]* waits=${waits} samples=[1-9][0-9]*$")
      list(APPEND sound_files c${c}-p${p}-paint${paint}/actions.txt c${c}-p${p}-paint${paint}/samples.pcm)
    endforeach()
  endforeach()
endforeach()
# The named values of the action lists: the stage-1 song of each character (load word 0x0600,
# "ST" + character + stage), effect 1 for a shot, 2 for a miss, 13 when the bomb starts on refresh 1
# and 15 for its flash at bomb frame 176.
set(sound_contents "")
foreach(c 0 1)
  foreach(p 0 1 2)
    foreach(paint 0 1)
      set(actions c${c}-p${p}-paint${paint}/actions.txt)
      list(APPEND sound_contents "${actions}=^0 4 1536 ST${c}0$")
      if(p EQUAL 0)
        list(APPEND sound_contents "${actions}=^1 0 1 -$")
      elseif(p EQUAL 1)
        list(APPEND sound_contents "${actions}=^1 0 13 -$" "${actions}=^177 0 15 -$")
      else()
        list(APPEND sound_contents "${actions}=^[0-9]+ 0 2 -$")
      endif()
    endforeach()
  endforeach()
endforeach()
# The beeper alone is judged: no music driver.
vesk_check_test(NAME sound OPTION --sound-checks LABEL check-route ARGS --pmd-driver none
  LINES_FILE trace.txt LINES ${sound_lines}
  LINE_COUNTS trace.txt=24 c0-p0-paint0/states.txt=701 c1-p2-paint1/states.txt=701 FILES ${sound_files}
  CONTENTS ${sound_contents}
  GOLDEN_FILES */actions.txt GOLDEN_DROP "[0-9]+ T [0-9]+ -" "[0-9]+ E 0 -" "[0-9]+ 1 0 -" DIGEST_SKIP "actions\\.txt$")

# --resident-sound-checks on the OPN profile (the default driver) and on OPNA with the rhythm ROM.
foreach(board opn opna)
  set(resident_lines "")
  set(resident_files measure-off.txt measure-active.txt)
  foreach(m 0 1 2)
    foreach(e 0 1 2)
      math(EXPR c "(${m} + ${e}) % 2")
      list(APPEND resident_lines "^RESIDENT_SOUND ${m}-${e} character=${c} samples=[1-9][0-9]* fresh_op=1 muted=1$")
      list(APPEND resident_files ${m}-${e}/mixed.pcm ${m}-${e}/op.bmp ${m}-${e}/main.bmp ${m}-${e}/fresh-op.bmp
        ${m}-${e}/save/PAVO.CFG)
    endforeach()
  endforeach()
  if(board STREQUAL "opn")
    set(resident_args "")
    set(resident_music 1)
  else()
    set(resident_args --pmd-driver pmd86 --opna-rom @IMAGE@/rhythm.rom)
    set(resident_music 2)
  endif()
  vesk_check_test(NAME resident-sound-${board} OPTION --resident-sound-checks LABEL check-route ARGS ${resident_args}
    LINES ${resident_lines}
    FILES ${resident_files}
    CONTENTS "measure-off.txt=^500 [0-9]+ [0-9]+$" "measure-active.txt=^[0-9]+ [0-9]+ [0-9]+$"
             "2-1/state.txt=^MAIN ${resident_music} 1 [0-9]+$" "1-1/state.txt=^FRESH 4 [0-9]+ [1-9][0-9]*$"
    GOLDEN_FILES */state.txt measure-off.txt measure-active.txt)
endforeach()
# --sorlane-checks, --extra-clear-checks, --extra-maine-checks: both Extra battles, the clear and the Extra MAINE tail.
set(sorlane_lines "")
set(extra_clear_lines "")
set(extra_maine_lines "")
foreach(c 0 1)
  foreach(s 0 1)
    foreach(a 0 1)
      foreach(r 0 1)
        set(head "^Sorlane actor-control ${c}-${s}-${a}-${r} frames=[0-9]+ battles=[0-9]+,[0-9]+ frontier=")
        list(APPEND sorlane_lines "${head}extra_final_dialog_pending$")
        if(a EQUAL 1)
          list(APPEND extra_clear_lines "${head}end_extra_pending$")
          list(APPEND extra_maine_lines "${head}fresh_op_second_main$")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
vesk_check_test(NAME sorlane OPTION --sorlane-checks LABEL check-route ARGS --pmd-driver none
  LINES ${sorlane_lines}
  FILES 0-0-0-0.txt 0-0-0-0-release0.bmp 0-0-0-0-press1.bmp 0-0-0-0-wave.bmp 0-0-0-0-columns.bmp
        1-1-1-1.txt 1-1-1-1-owner0-phase0.bmp 1-1-1-1-owner1-phase0.bmp
  CONTENTS "0-0-0-0.txt=^pending [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+ 0 0 0 0 1736 " "1-1-1-1.txt=^resource ")
vesk_check_test(NAME extra-clear OPTION --extra-clear-checks LABEL check-route ARGS --pmd-driver none
  LINES ${extra_clear_lines}
  FILES 0-0-1-0.txt 0-0-1-0-release2.bmp 0-0-1-0-press2.bmp 0-0-1-0-all-clear.bmp 1-1-1-1-end-extra.bmp
  CONTENTS "0-0-1-0.txt=^extra_clear [0-9]+ 416 1 [0-9]+ 1961 " "1-1-1-1.txt=^extra_clear [0-9]+ 416 1 [0-9]+ 1961 "
           "1-1-1-1.txt=^resource3 ")
vesk_check_test(NAME extra-maine OPTION --extra-maine-checks LABEL check-route ARGS --pmd-driver none
  LINES ${extra_maine_lines}
  FILES 0-0-1-0-ZEPHRA.SCR 0-0-1-0/save/ZEPHRA.SCR 0-0-1-0-second-main.bmp 1-1-1-1-ZEPHRA.SCR 1-1-1-1-verdict.bmp
  CONTENTS "0-0-1-0.txt=^extra_flow 9 [0-9]+$" "1-1-1-1.txt=^extra_maine [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+ fresh_op=1 second_main=1 muted=1$")
# --stage5-screenshots and --ilvane5-screenshots alone: stage 5 to its locked boss, the stage-5 boss to its outcome.
vesk_check_test(NAME stage5-screenshots OPTION --stage5-screenshots ARGS @CHECK@ --pmd-driver none SCREENSHOT_DIR
  LABEL check-route
  LINES "^MAIN Stage5 fixture=normal-tarin-a-idle-0 frame=1 stars=5184,704,3104 "
        "^MAIN Stage5 fixture=lunatic-kessla-b-shot-3 frame=800 "
        "^MAIN Stage5 stopped character=0 rank=Normal shot_type=0 shooting=0 frames=[0-9]+ .* progression=ilvane5_battle_pending$"
        "^MAIN Stage5 stopped character=1 rank=Lunatic shot_type=1 shooting=1 frames=[0-9]+ .* progression=ilvane5_battle_pending$"
  FILES normal-tarin-a-idle-0.bmp normal-tarin-b-shot-4.bmp lunatic-kessla-a-idle-5.bmp lunatic-kessla-b-shot-6.bmp)
vesk_check_test(NAME ilvane5-screenshots OPTION --ilvane5-screenshots ARGS @CHECK@ --pmd-driver none SCREENSHOT_DIR
  LABEL check-route
  LINES "^MAIN Ilvane5 fixture=easy-tarin-a-shot-phase-0 frame="
        "^MAIN Ilvane5 stopped fixture=easy-tarin-a-shot- .* bonus=0 fades=0 next=0 .* progression=bad_ending_pending$"
        "^MAIN Ilvane5 stopped fixture=normal-tarin-a-idle- .* bonus=1 fades=1 next=1 .* progression=stage6_pending$"
        "^MAIN Ilvane5 stopped fixture=lunatic-kessla-b-shot- .* bonus=1 fades=1 next=1 .* progression=stage6_pending$"
  FILES easy-kessla-a-shot-bad-ending-pending.bmp normal-tarin-a-idle-laser-wide.bmp
        lunatic-kessla-b-shot-death-11.bmp lunatic-kessla-b-shot-post-text.bmp lunatic-kessla-b-shot-stage6-pending.bmp)
# The 24 long routes on through MAINE (--stage6-screenshots with --ending-screenshots and
# --registration-checks; it stands for a --stage6-screenshots test of its own): stage-6 captures,
# the ending's pages, staff roll, verdict, congratulations and the registration join. The ending
# directory starts with the checkpoint lists; "lunatic-kessla-b-shot-" saves into a table it
# cannot enter.
vesk_check_test(NAME stage6-ending OPTION --stage6-screenshots SCREENSHOT_DIR LABEL check-route
  SAVE_FIXTURE ${VESK_CHECK_DIR}/fixtures/ending-route
  ARGS @CHECK@ --pmd-driver none --ending-screenshots @SAVE@/ending --registration-checks @SAVE@/registration
  LINES "^MAIN Stage6 fixture=normal-tarin-a-idle-0 frame=1 "
        "^MAIN Stage6 stopped fixture=normal-tarin-a-idle- .* red=0 .* all_clear=1 .* progression=good_ending_pending$"
        "^MAIN Stage6 stopped fixture=lunatic-kessla-b-shot- .* all_clear=1 .* progression=good_ending_pending$"
        "^MAIN Ilvane5 stopped fixture=easy-kessla-b-idle- .* progression=bad_ending_pending$"
        "^MAINE Ending route=easy-tarin-a-idle- script=_ED001.TXT ticks=[0-9]+ fade=273 captures=12 generation=3 "
        "^MAINE Ending route=lunatic-kessla-b-shot- script=_ED110.TXT ticks=[0-9]+ fade=273 captures=12 generation=3 "
        "^MAINE Staff Roll route=normal-kessla-a-shot- ticks=[0-9]+ events=[0-9]+ generation=3 progression=verdict_pending$"
        "^MAINE Verdict route=lunatic-tarin-b-idle- ticks=[0-9]+ .* generation=3 progression=congratulations_pending$"
        "^MAINE Congratulations route=easy-kessla-b-shot- picture=CONG10.pi ticks=[0-9]+ delay=100 generation=3 progression=registration_pending$"
        "^REGISTRATION_JOIN route=easy-tarin-a-idle- save_bytes=1960 fresh_op=1 second_main=1 muted=1$"
        "^REGISTRATION_JOIN route=lunatic-kessla-b-shot- save_bytes=1960 fresh_op=1 second_main=1 muted=1$"
  FILES normal-tarin-a-idle-6.bmp normal-tarin-a-idle-phase-17.bmp lunatic-kessla-b-shot-crosses.bmp
        lunatic-kessla-b-shot-good-ending-pending.bmp
        ../save/ending/easy-tarin-a-idle-verdict.bmp ../save/ending/lunatic-kessla-b-shot-congratulations.bmp
        ../save/ending/normal-kessla-b-idle-staff-final.pal ../save/registration/normal-tarin-a-shot-/ZEPHRA.SCR
  LINE_COUNTS ../save/ending/easy-tarin-a-idle-states.txt=12 ../save/ending/lunatic-kessla-b-shot-states.txt=12
  DIGEST_FILES * ../save/ending/* ../save/registration/*
  CONTENTS "../save/ending/normal-tarin-b-shot-verdict-input.txt=^1 5 255 3 2 1 ")

# --extra-checks and --vorlane-checks: the Extra stage to the first boss dialogue, and Vorlane's
# dialogue and battle to the second. Nothing they judge needs music.
set(extra_lines "")
set(extra_files ordinary-0.bmp ordinary-1.bmp)
set(extra_contents "")
foreach(name 0-0-0 0-0-1 0-1-0 0-1-1 1-0-0 1-0-1 1-1-0 1-1-1)
  list(APPEND extra_lines
    "^Extra actor-control ${name} frames=11196 midboss_ticks=[0-9][0-9][0-9][0-9]+ drops=9 frontier=vorlane_dialog_pending$")
  list(APPEND extra_files ${name}.txt ${name}-1.bmp ${name}-5401.bmp ${name}-pending.bmp)
  list(APPEND extra_contents "${name}.txt=^pending 11196 [0-9]+ 9 [0-9]+ [0-9]+ [0-9]+ [1-9][0-9]*$")
endforeach()
vesk_check_test(NAME extra OPTION --extra-checks LABEL check-route ARGS --pmd-driver none
  LINES ${extra_lines} FILES ${extra_files} CONTENTS ${extra_contents})
set(vorlane_lines "")
set(vorlane_files "")
set(vorlane_contents "")
foreach(cs 0-0 0-1 1-0 1-1)
  foreach(ar 0-0 0-1 1-0 1-1)
    set(name ${cs}-${ar})
    if(ar MATCHES "^1")
      set(attack "hits=[1-9][0-9]* Bomb=227")
    else()
      set(attack "hits=[0-9]+ Bomb=0")
    endif()
    list(APPEND vorlane_lines
      "^Vorlane actor-control ${name} frames=[0-9]+ battle=[0-9]+ ${attack} frontier=sorlane_dialog_pending$")
    list(APPEND vorlane_files ${name}.txt ${name}-release.bmp ${name}-press.bmp ${name}-phase0.bmp
      ${name}-phase255.bmp)
    list(APPEND vorlane_contents "${name}.txt=^11197 " "${name}.txt=^resource 1 8 bss7\\.cd2 0$"
      "${name}.txt=^pending [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+ 987 [0-9]+ [0-9]+$")
  endforeach()
endforeach()
vesk_check_test(NAME vorlane OPTION --vorlane-checks LABEL check-route ARGS --pmd-driver none
  LINES ${vorlane_lines} FILES ${vorlane_files} CONTENTS ${vorlane_contents})
# --stage4-screenshots, --tarin-screenshots, --kessla-screenshots: stage 4 and its rival battles.
vesk_check_test(NAME stage4-screenshots OPTION --stage4-screenshots ARGS @CHECK@ --pmd-driver none SCREENSHOT_DIR
  LABEL check-route
  LINES "^MAIN Stage4 fixture=normal-tarin-idle-0 frame=1 "
        "^MAIN Stage4 fixture=normal-kessla-shot-1 frame=1730 "
        "^MAIN Stage4 fixture=lunatic-tarin-shot-5 frame=[0-9]+ start=5600 active=0 phase=[0-9]+ clock=-?[0-9]+ hp=1200 "
        "^MAIN Stage4 stopped character=0 rank=Normal shooting=0 frames=[0-9]+ activations=2 awards=0 frozen_ticks=[0-9]+ generation=[0-9]+ progression=npc_battle_pending$"
        "^MAIN Stage4 stopped character=1 rank=Lunatic shooting=1 frames=[0-9]+ activations=2 awards=2 frozen_ticks=[0-9]+ generation=[0-9]+ progression=npc_battle_pending$"
  FILES normal-tarin-idle-0.bmp normal-tarin-idle-4.bmp normal-kessla-shot-8.bmp lunatic-kessla-shot-11.bmp)
# The rival battles: every phase of an idle fight, then the closing up to the stage-5 request.
foreach(rival Tarin Kessla)
  string(TOLOWER ${rival} name)
  if(rival STREQUAL "Tarin")
    set(idle_checkpoints 12)
    set(closing 13 17)
    set(slots orb)
  else()
    set(idle_checkpoints 19 20)
    set(closing 4 8)
    set(slots bit)
  endif()
  set(rival_lines "")
  foreach(n ${idle_checkpoints})
    list(APPEND rival_lines "^MAIN ${rival} fixture=normal-a-idle-${n} ")
  endforeach()
  list(GET closing 0 explosion)
  list(GET closing 1 request)
  vesk_check_test(NAME ${name}-screenshots OPTION --${name}-screenshots ARGS @CHECK@ --pmd-driver none SCREENSHOT_DIR
    LABEL check-route
    LINES ${rival_lines}
          "^MAIN ${rival} fixture=normal-b-shot-${explosion} frame=[0-9]+ phase=254 clock=8 "
          "^MAIN ${rival} fixture=lunatic-b-shot-${request} frame=[0-9]+ phase=255 clock=489 "
          "^MAIN ${rival} stopped rank=Normal shot_type=0 shooting=0 frames=[0-9]+ frozen_ticks=[0-9]+ ${slots}_checks=[0-9]+ generation=[0-9]+ progression=stage5_pending$"
          "^MAIN ${rival} stopped rank=Lunatic shot_type=1 shooting=1 frames=[0-9]+ frozen_ticks=[0-9]+ ${slots}_checks=[0-9]+ generation=[0-9]+ progression=stage5_pending$"
    FILES normal-a-idle-0.bmp normal-a-idle-${explosion}.bmp normal-b-shot-${explosion}.bmp lunatic-b-shot-${request}.bmp)
endforeach()
# --stage2-screenshots, --sevrin-screenshots, --stage3-screenshots, --tova-screenshots: the natural
# route into stages 2 and 3.
vesk_check_test(NAME stage2-screenshots OPTION --stage2-screenshots ARGS @CHECK@ --pmd-driver none SCREENSHOT_DIR
  LABEL check-route
  LINES "^MAIN Stage2 fixture=normal-tarin-0 frame=1 .*/normal-tarin-0\\.bmp$"
        "^MAIN Stage2 fixture=normal-tarin-4 frame=[0-9]+ phase=2 "
        "^MAIN Stage2 fixture=normal-tarin-5 frame=6982 "
        "^MAIN Stage2 fixture=lunatic-kessla-7 frame=6982 "
        "^MAIN Stage2 stopped character=0 rank=Normal frames=6982 .* loads=1 .* sprite_end=162 progression=sevrin_battle_pending$"
        "^MAIN Stage2 stopped character=1 rank=Lunatic frames=6982 .* loads=1 .* sprite_end=162 progression=sevrin_battle_pending$"
  FILES normal-tarin-0.bmp normal-tarin-4.bmp normal-kessla-6.bmp lunatic-tarin-3.bmp lunatic-kessla-7.bmp)
vesk_check_test(NAME sevrin-screenshots OPTION --sevrin-screenshots ARGS @CHECK@ --pmd-driver none SCREENSHOT_DIR
  LABEL check-route
  LINES "^MAIN Sevrin fixture=normal-tarin-idle-0 frame=[0-9]+ phase=0 .*/normal-tarin-idle-0\\.bmp$"
        "^MAIN Sevrin fixture=lunatic-kessla-shot-7 frame=[0-9]+ phase=255 clock=417 "
        "^MAIN Sevrin stopped character=0 rank=Normal shooting=0 .* departure_frames=488 .*progression=stage3_resources_pending$"
        "^MAIN Sevrin stopped character=1 rank=Lunatic shooting=1 .* departure_frames=488 .*progression=stage3_resources_pending$"
  FILES normal-tarin-idle-0.bmp normal-kessla-shot-3.bmp lunatic-tarin-idle-5.bmp lunatic-kessla-shot-8.bmp)
vesk_check_test(NAME stage3-screenshots OPTION --stage3-screenshots ARGS @CHECK@ --pmd-driver none SCREENSHOT_DIR
  LABEL check-route
  LINES "^MAIN Stage3 fixture=normal-tarin-idle-0 frame=1 .*/normal-tarin-idle-0\\.bmp$"
        "^MAIN Stage3 fixture=normal-tarin-idle-4 frame=[0-9]+ phase=1 clock=16 "
        "^MAIN Stage3 fixture=lunatic-kessla-shot-4 frame=[0-9]+ phase=254 clock=8 "
        "^MAIN Stage3 stopped character=0 rank=Normal shooting=0 frames=[0-9]+ frozen_ticks=[0-9]+ loads=1 .*progression=tova_battle_pending$"
        "^MAIN Stage3 stopped character=1 rank=Lunatic shooting=1 frames=[0-9]+ frozen_ticks=[0-9]+ loads=1 .*progression=tova_battle_pending$"
  FILES normal-tarin-idle-0.bmp normal-kessla-shot-5.bmp lunatic-tarin-idle-7.bmp lunatic-kessla-shot-8.bmp)
vesk_check_test(NAME tova-screenshots OPTION --tova-screenshots ARGS @CHECK@ --pmd-driver none SCREENSHOT_DIR
  LABEL check-route
  LINES "^MAIN Tova fixture=normal-tarin-idle-0 frame=[0-9]+ phase=1 clock=0 .*/normal-tarin-idle-0\\.bmp$"
        "^MAIN Tova fixture=lunatic-kessla-shot-10 frame=[0-9]+ phase=255 clock=417 "
        "^MAIN Tova stopped character=0 rank=Normal shooting=0 .* departure_frames=488 .*progression=stage4_resources_pending$"
        "^MAIN Tova stopped character=1 rank=Lunatic shooting=1 .* departure_frames=488 .*progression=stage4_resources_pending$"
  FILES normal-tarin-idle-0.bmp normal-kessla-shot-6.bmp lunatic-tarin-idle-9.bmp lunatic-kessla-shot-11.bmp)

# Outputs on a full file system (a 400 KB tmpfs in a private mount namespace): skipped with
# "SKIPPED: ..." where mounting is not permitted.
if(TARGET vesk-synthetic AND TARGET vesk-rodu64)
  add_test(NAME full_disk_outputs COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/full-disk
    $<TARGET_FILE:vesk-rodu64> ${VESK_CHECK_DIR}/image ${VESK_CHECK_DIR}/full-disk)
  set_tests_properties(full_disk_outputs PROPERTIES FIXTURES_REQUIRED vesk_check_image LABELS check
    SKIP_RETURN_CODE 77)
endif()
