# The program's version, as --version prints it: the project's version, then the commit in
# parentheses when the sources are a git checkout, "-dirty" after it when tracked files differ
# from that commit ("1.0.0 (a6545eed74f8)"). Written at configure time into
# ${CMAKE_BINARY_DIR}/generated/vesk_version.hpp (rewritten only when it changes), which defines
# VESK_VERSION. The configuration runs again when HEAD or its branch moves, so a build after a
# commit or a checkout names the new commit; an edit alone is seen at the next configuration
# (scripts/package configures each time).
#
# The same sources give the same text (scripts/package's zip depends on it): the commit is
# abbreviated to a fixed 12 digits, since git's own default length grows with the object count
# of the repository and could differ between two clones of one commit; "-dirty" depends only on
# the tracked files' contents, never on build output (build/ and dist/ are ignored) or times.

set(VESK_VERSION "${PROJECT_VERSION}")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" describe --always --dirty --abbrev=12
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" RESULT_VARIABLE vesk_git_status OUTPUT_VARIABLE vesk_commit
    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(vesk_git_status EQUAL 0 AND NOT vesk_commit STREQUAL "")
    string(APPEND VESK_VERSION " (${vesk_commit})")
  endif()
  # HEAD, and the branch it is on (absent once the refs are packed; packed-refs then).
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --git-path HEAD --symbolic-full-name HEAD
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" RESULT_VARIABLE vesk_git_status OUTPUT_VARIABLE vesk_git_lines
    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(vesk_git_status EQUAL 0)
    string(REPLACE "\n" ";" vesk_git_lines "${vesk_git_lines}")
    list(GET vesk_git_lines 0 vesk_head)
    set(vesk_watched "${vesk_head}")
    list(LENGTH vesk_git_lines vesk_git_count)
    if(vesk_git_count GREATER 1)
      list(GET vesk_git_lines 1 vesk_branch)
      if(vesk_branch MATCHES "^refs/")
        execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --git-path "${vesk_branch}" --git-path packed-refs
          WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE vesk_refs ERROR_QUIET
          OUTPUT_STRIP_TRAILING_WHITESPACE)
        string(REPLACE "\n" ";" vesk_refs "${vesk_refs}")
        list(APPEND vesk_watched ${vesk_refs})
      endif()
    endif()
    foreach(file IN LISTS vesk_watched)
      get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
      if(EXISTS "${file}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
      endif()
    endforeach()
  endif()
endif()
configure_file("${CMAKE_SOURCE_DIR}/cmake/vesk_version.hpp.in" "${CMAKE_BINARY_DIR}/generated/vesk_version.hpp" @ONLY)
