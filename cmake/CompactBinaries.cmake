# The size of what we ship; compile and link flags only, and which of our
# binaries link the runtime objects of runtime/.
#
# Every function and variable in a section of its own, and the linker drops
# the sections nothing refers to. Under MinGW the linker keeps every
# object's unwind tables (.eh_frame), and through them the functions they
# describe, so this drops mostly data; what makes the binaries smaller is
# what they no longer link at all (runtime/). Applies to every target from
# here on (GoogleTest's too, which loses nothing by it).
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)

# Called once every target is defined: our terminate handler for every
# binary given (it keeps the C++ library's demangler out), and for the
# program the library's error helpers too (runtime/LibraryErrors.cpp says
# why the program alone).
function(duvantel_compact_runtime)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "PROGRAM;TOOLS")
  foreach(target ${arg_PROGRAM} ${arg_TOOLS})
    target_link_libraries(${target} PRIVATE duvantel_terminate)
  endforeach()
  foreach(target ${arg_PROGRAM})
    target_link_libraries(${target} PRIVATE duvantel_library_errors)
  endforeach()
endfunction()
