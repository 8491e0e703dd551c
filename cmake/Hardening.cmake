# Hardening that costs nothing measurable, written here rather than left to
# the toolchain's defaults, so that another linker or a newer binutils
# cannot drop it silently (tools/devtools/check-hardening checks the
# shipped bytes; docs/security.md says what each is for).
#
# Every target's C and C++ code: a canary in every function that has an
# array or takes an address of a local (-fstack-protector-strong; the guard
# and its failure are runtime/StackGuard.c's in the shipped binaries, GCC's
# libssp's elsewhere), and the C library's calls with sizes the
# compiler knows checked at run time (_FORTIFY_SOURCE=2, MinGW-w64's
# headers with libssp's __*_chk functions).
add_compile_options(
  $<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>
  $<$<COMPILE_LANGUAGE:C,CXX>:-D_FORTIFY_SOURCE=2>)
# Every binary: ASLR with the relocation section it needs, DEP, and NO_SEH
# (nothing of ours or of the runtime registers an SEH handler: C++
# exceptions unwind with DWARF tables, so a SafeSEH table would be empty).
# The link names the stack protector too, so that GCC adds its library,
# libssp, which holds the fortified calls' checks as well.
add_link_options(-fstack-protector-strong
  -Wl,--dynamicbase,--enable-reloc-section,--nxcompat,--no-seh)

set(duvantel_set_load_config ${PROJECT_SOURCE_DIR}/tools/devtools/set-load-config)

# Called for each binary we ship, where it is defined (a command after its
# link belongs to the target's own folder): a load configuration
# (runtime/LoadConfig.c) whose security cookie is the stack protector's
# guard (runtime/StackGuard.c), pointed at after every link; for
# the programs, which Remote Desktop may run, TERMINAL_SERVER_AWARE, and
# their static imports from the system folder only.
function(duvantel_harden)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "PROGRAMS;LIBRARIES")
  foreach(target ${arg_PROGRAMS})
    target_link_libraries(${target} PRIVATE duvantel_load_config_program)
    target_link_options(${target} PRIVATE -Wl,--tsaware)
  endforeach()
  foreach(target ${arg_LIBRARIES})
    target_link_libraries(${target} PRIVATE duvantel_load_config_library)
  endforeach()
  foreach(target ${arg_PROGRAMS} ${arg_LIBRARIES})
    # Kept by --gc-sections only as a root: nothing in the code refers to it.
    target_link_options(${target} PRIVATE -Wl,--require-defined=__load_config_used)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND /usr/bin/python3 ${duvantel_set_load_config} $<TARGET_FILE:${target}>
      VERBATIM)
  endforeach()
endfunction()
