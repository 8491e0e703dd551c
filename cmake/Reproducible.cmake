# Two builds of one commit, in two folders, give the same binaries byte for
# byte: no build folder in the objects (__FILE__, the debug information's
# file and folder names) and no link time in the PE header (the linker
# writes the time of the link unless told not to).
add_compile_options(
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)
# The debug information's names resolve from the source root, as a
# debugger started there (or pointed at it) looks them up: a compile unit's
# folder is the folder of its target's build, where the compiler ran, so it
# is written as "." and the file names under it, relative to the source
# root (ui/ExampleDlg.cpp), are found as they stand. The compiler takes
# the last of the maps that match.
add_compile_options(-fdebug-prefix-map=$<TARGET_PROPERTY:BINARY_DIR>=.)
add_link_options(-Wl,--no-insert-timestamp)
