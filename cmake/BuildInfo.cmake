# What the binaries say of the build they come from, in
# <build>/generated/BuildInfo.h: the commit of the source tree, marked when
# the tree has changes that are not committed (or "unknown" outside a git
# checkout), and the version when a build is stamped with another one than
# res/version.h's (DUVANTEL_VERSION_OVERRIDE, N.N.N.N: tools/package
# --version). Found at every configure, which every command of ours runs
# before it builds; the header is rewritten only when it changes, so that
# nothing is rebuilt for nothing.
set(DUVANTEL_VERSION_OVERRIDE "" CACHE STRING "N.N.N.N to stamp the binaries with instead of res/version.h's")

find_package(Git QUIET)
set(duvantel_commit unknown)
# Only a checkout of its own counts, not a folder inside another one.
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --verify HEAD
    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE head_status)
  file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_root)
  if(top STREQUAL source_root AND head_status EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
    set(duvantel_commit ${head})
    # Untracked files count: a file git does not know may be built or
    # packed. No index refresh, which would compete with the developer's
    # own git commands.
    execute_process(COMMAND ${GIT_EXECUTABLE} --no-optional-locks -C ${PROJECT_SOURCE_DIR} status --porcelain
      OUTPUT_VARIABLE changes ERROR_QUIET RESULT_VARIABLE status_status)
    if(NOT status_status EQUAL 0 OR NOT changes STREQUAL "")
      string(APPEND duvantel_commit ", modified")
    endif()
  endif()
endif()

set(duvantel_version_override "")
if(DUVANTEL_VERSION_OVERRIDE)
  if(NOT DUVANTEL_VERSION_OVERRIDE MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "DUVANTEL_VERSION_OVERRIDE ${DUVANTEL_VERSION_OVERRIDE} is not N.N.N.N")
  endif()
  set(duvantel_version_override
    "#define DUVANTEL_VERSION ${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}\n")
endif()

set(duvantel_generated_dir ${PROJECT_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${duvantel_generated_dir}/BuildInfo.h CONTENT
"// Made by cmake/BuildInfo.cmake: the build's commit and version stamp.
#ifndef DUVANTEL_BUILD_INFO_H
#define DUVANTEL_BUILD_INFO_H

#define DUVANTEL_COMMIT_TEXT \"${duvantel_commit}\"
${duvantel_version_override}
#endif
")
include_directories(${duvantel_generated_dir})
