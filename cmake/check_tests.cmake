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
# yet (SCREENSHOT_DIR: one that does, for the screenshot options, whose directories must exist).
# In ARGS, @CHECK@ and @SAVE@ stand for the two paths and @IMAGE@ for the image's directory, which also holds the OPNA rhythm ROM
# (routes: ARGS --pmd-driver none; OPNA sound: ARGS --pmd-driver pmd86 --opna-rom
# @IMAGE@/rhythm.rom). The image's directory also holds the ending scripts' page checkpoint lists
# ("_ED000.TXT-checkpoints.txt" ...), and ${VESK_CHECK_DIR}/fixtures the save directories of the
# fixture tree (tests/support/fixture_tree.hpp), usable as SAVE_FIXTURE. With SCREENSHOT_DIR the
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
    --font ${VESK_CHECK_DIR}/image/font.bmp --rom ${VESK_CHECK_DIR}/image/rhythm.rom
    --fixtures ${VESK_CHECK_DIR}/fixtures)
  set_tests_properties(check_image PROPERTIES FIXTURES_SETUP vesk_check_image LABELS "check;check-route")
endfunction()

function(vesk_check_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "RESTART;SCREENSHOT_DIR;KEEP"
    "NAME;OPTION;LABEL;STDOUT_BYTES_PER_LINE;STDOUT_RECORD;PAIRED;LINES_FILE"
    "ARGS;LINES;FILES;SAVE_FIXTURE;CONTENTS;LINE_COUNTS")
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
    string(REPLACE ";" "|" counts "${arg_LINE_COUNTS}")
    set(digest "")
    if(arg_STDOUT_RECORD)
      set(digest $<TARGET_FILE:vesk-fixture>)
    endif()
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
      -DSTDOUT_RECORD=${arg_STDOUT_RECORD}
      -DDIGEST=${digest}
      -DPAIRED=${arg_PAIRED}
      -DLINES_FILE=${arg_LINES_FILE}
      -DLINE_COUNTS=${counts}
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
    set_tests_properties(check_restart_${mode} PROPERTIES LABELS ${label} FIXTURES_REQUIRED vesk_check_image
      TIMEOUT 900 ENVIRONMENT "VESK_FIXTURE=$<TARGET_FILE:vesk-fixture>")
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
# --ordinary-trace-checks with its stage-epoch continuation: the plans recorded by vesk-fixture.
if(TARGET vesk-fixture AND TARGET vesk-rodu64 AND NOT VESK_SANITIZE AND NOT VESK_FUZZ)
  add_test(NAME check_trace_plans COMMAND vesk-fixture trace-plans ${VESK_CHECK_DIR}/trace-plans)
  set_tests_properties(check_trace_plans PROPERTIES FIXTURES_SETUP vesk_trace_plans LABELS check-route TIMEOUT 600)
  vesk_check_test(NAME ordinary-trace OPTION --ordinary-trace-checks LABEL check-route ARGS --pmd-driver none
    SAVE_FIXTURE ${VESK_CHECK_DIR}/trace-plans
    FILES state.txt display-clock.txt homing.txt owners.txt consumed.txt blocks.txt gameover-blocks.txt
          gameover-events.txt pools.bin popup-state.txt title-state.txt popup-rows.bin title-rows.bin result.txt
          stage-native.jsonl stage1-tail-pools.bin stage2-pools.bin stage2-blocks.txt stage2-consumed.txt
          stage3-pools.bin stage3-consumed.txt stage3-blocks.txt stage-pictures.txt stage-palettes.txt
          stage-clear.json)
  set_tests_properties(check_ordinary-trace PROPERTIES FIXTURES_REQUIRED "vesk_check_image;vesk_trace_plans")
endif()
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
# --sevrin-screenshots, --stage3-screenshots, --tova-screenshots: the natural route into stages 2 and 3
# (--stage2-screenshots stops at its midboss checkpoint 4 on the synthetic game: not registered).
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
