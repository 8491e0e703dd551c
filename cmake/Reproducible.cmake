# Two builds of one commit, in two folders, give the same binaries byte for
# byte: no build folder in the objects (__FILE__, the debug information's
# file and folder names) and no link time in the PE header (the linker
# writes the time of the link unless told not to).
add_compile_options(
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)
add_link_options(-Wl,--no-insert-timestamp)
