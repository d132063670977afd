# The program's command line as ctests (label "cli"): --help, -h and --version, and the one line
# of a wrong file given alone as the image or found as the rhythm ROM beside it.
#
#   vesk_cli_test(NAME name ARGS arguments... [STATUS n] [OUT text | OUT_REGEX regex] [ERR text]
#                 [WIDTH columns] [SAME_AS arguments...] [COPY from=to...] [IMAGE])
#
# Each test runs the executable of this build (cmake/run_cli.cmake) with ARGS from an empty
# working directory, with HOME and XDG_DATA_HOME inside its own directory WORK (cleared first),
# so that no run can reach a real per-user folder, and asserts the exit STATUS (default 0), the
# standard error ERR (default: empty) and the standard output: OUT exactly, or a match of
# OUT_REGEX; text ends in a newline that the test adds. WIDTH: every line of standard output is
# printable ASCII of at most that many columns. SAME_AS: those arguments give the same status
# and output. COPY: files copied into WORK first; @WORK@ stands for WORK in ARGS, ERR and COPY,
# @IMAGE@ for the directory of the synthetic game the fixture test "check_image" writes (IMAGE
# makes the test require it).

set(VESK_CLI_DIR ${CMAKE_BINARY_DIR}/cli-runs)

function(vesk_cli_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "IMAGE" "NAME;STATUS;OUT;OUT_REGEX;ERR;WIDTH" "ARGS;SAME_AS;COPY")
  if(NOT TARGET vesk-rodu64)
    return()
  endif()
  if(NOT DEFINED arg_STATUS)
    set(arg_STATUS 0)
  endif()
  foreach(list ARGS SAME_AS COPY)
    string(REPLACE ";" "|" passed_${list} "${arg_${list}}")
  endforeach()
  add_test(NAME cli_${arg_NAME} COMMAND ${CMAKE_COMMAND}
    -DEXE=$<TARGET_FILE:vesk-rodu64>
    -DWORK=${VESK_CLI_DIR}/${arg_NAME}
    -DIMAGE=${VESK_CHECK_DIR}/image
    -DARGS=${passed_ARGS}
    -DSAME_AS=${passed_SAME_AS}
    -DCOPY=${passed_COPY}
    -DSTATUS=${arg_STATUS}
    -DOUT=${arg_OUT}
    -DOUT_REGEX=${arg_OUT_REGEX}
    -DERR=${arg_ERR}
    -DWIDTH=${arg_WIDTH}
    -P ${CMAKE_SOURCE_DIR}/cmake/run_cli.cmake)
  set_tests_properties(cli_${arg_NAME} PROPERTIES LABELS cli TIMEOUT 60)
  if(arg_IMAGE)
    vesk_check_image()
    set_tests_properties(cli_${arg_NAME} PROPERTIES FIXTURES_REQUIRED vesk_check_image)
  endif()
endfunction()

# The help ends with the whole usage, wrapped.
vesk_cli_test(NAME help ARGS --help SAME_AS -h WIDTH 80
  OUT_REGEX "^vesk-rodu64 .*\nusage: vesk-rodu64 \\(--hdi FILE \\| --archive FILE\\)\n +\\[--member .* \\[--mute\\]\\]\n$")
vesk_cli_test(NAME version ARGS --version OUT "vesk-rodu64 ${VESK_VERSION}")

# A file that is not a game image, alone: the font bitmap dropped by mistake. The explicit --hdi
# keeps the reader's own message.
vesk_cli_test(NAME wrong_image IMAGE ARGS @WORK@/game/FREECG98.bmp STATUS 1
  COPY @IMAGE@/font.bmp=@WORK@/game/FREECG98.bmp
  ERR "vesk-rodu64: @WORK@/game/FREECG98.bmp is not a PC-98 hard-disk image (.hdi): unexpected VESK FAT12 geometry")
vesk_cli_test(NAME wrong_image_hdi IMAGE ARGS --hdi @WORK@/game/FREECG98.bmp --member OP1.PI STATUS 1
  COPY @IMAGE@/font.bmp=@WORK@/game/FREECG98.bmp
  ERR "vesk-rodu64: unexpected VESK FAT12 geometry")

# A file of the rhythm ROM's name beside the image that is not 8192 bytes long.
vesk_cli_test(NAME wrong_rhythm_rom IMAGE ARGS @WORK@/game/GAME.hdi STATUS 1
  COPY @IMAGE@/game.hdi=@WORK@/game/GAME.hdi @IMAGE@/font.bmp=@WORK@/game/FREECG98.bmp
       @IMAGE@/font.bmp=@WORK@/game/ym2608_adpcm_rom.bin
  ERR "vesk-rodu64: @WORK@/game/ym2608_adpcm_rom.bin is not the OPNA rhythm ROM (8192 bytes)")
