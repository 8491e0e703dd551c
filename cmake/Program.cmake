# The program: app/, ui/ and the main dialog's device code in device/ as one
# object library, so that the test programs link exactly the code that
# DuvantelExample.exe runs (a static library would drop the object that
# holds theApp, which nothing names). The rest of device/ is the device
# library (device/CMakeLists.txt), which DuvantelCheck links too. A new
# source file joins the program when it is written here.
add_library(duvantel_program OBJECT
  ${PROJECT_SOURCE_DIR}/app/ExampleApp.cpp
  ${PROJECT_SOURCE_DIR}/app/ExampleHelp.cpp
  ${PROJECT_SOURCE_DIR}/app/ProgramExit.cpp
  ${PROJECT_SOURCE_DIR}/device/Connection.cpp
  ${PROJECT_SOURCE_DIR}/device/Readings.cpp
  ${PROJECT_SOURCE_DIR}/ui/AboutDlg.cpp
  ${PROJECT_SOURCE_DIR}/ui/ExampleDlg.cpp
  ${PROJECT_SOURCE_DIR}/ui/SessionEnd.cpp)
target_include_directories(duvantel_program PUBLIC
  ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/res)
target_compile_options(duvantel_program PRIVATE ${duvantel_warnings})
target_link_libraries(duvantel_program PUBLIC duvantel_device framework ole32 oleaut32 uuid)

add_executable(DuvantelExample WIN32
  $<TARGET_OBJECTS:duvantel_program>
  $<TARGET_OBJECTS:framework_entry>
  ${PROJECT_SOURCE_DIR}/res/DuvantelExample.rc)
target_link_libraries(DuvantelExample PRIVATE duvantel_program)
# Shipped: hardened as cmake/Hardening.cmake says.
duvantel_harden(PROGRAMS DuvantelExample)
