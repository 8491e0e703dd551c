# The program: app/, ui/ and the main dialog's device code in device/ as one
# object library, so that the test programs link exactly the code that
# DuvantelExample.exe runs (a static library would drop the object that
# holds theApp, which nothing names). The rest of device/ is the device
# library (device/CMakeLists.txt), which DuvantelCheck links too.
file(GLOB program_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/app/*.cpp
  ${PROJECT_SOURCE_DIR}/device/*.cpp
  ${PROJECT_SOURCE_DIR}/ui/*.cpp)
get_target_property(device_library_sources duvantel_device SOURCES)
list(TRANSFORM device_library_sources PREPEND ${PROJECT_SOURCE_DIR}/device/)
list(REMOVE_ITEM program_sources ${device_library_sources})

if(program_sources)
  add_library(duvantel_program OBJECT ${program_sources})
  target_include_directories(duvantel_program PUBLIC
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/res)
  target_compile_options(duvantel_program PRIVATE ${duvantel_warnings})
  target_link_libraries(duvantel_program PUBLIC duvantel_device framework ole32 oleaut32 uuid)

  add_executable(DuvantelExample WIN32
    $<TARGET_OBJECTS:duvantel_program>
    $<TARGET_OBJECTS:framework_entry>
    ${PROJECT_SOURCE_DIR}/res/DuvantelExample.rc)
  target_link_libraries(DuvantelExample PRIVATE duvantel_program)
endif()
