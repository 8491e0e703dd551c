# The program: app/, device/ and ui/ as one object library, so that the test
# programs link exactly the code that DuvantelExample.exe runs (a static
# library would drop the object that holds theApp, which nothing names).
file(GLOB program_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/app/*.cpp
  ${PROJECT_SOURCE_DIR}/device/*.cpp
  ${PROJECT_SOURCE_DIR}/ui/*.cpp)

if(program_sources)
  add_library(duvantel_program OBJECT ${program_sources})
  target_include_directories(duvantel_program PUBLIC
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/res)
  target_compile_options(duvantel_program PRIVATE ${duvantel_warnings})
  target_link_libraries(duvantel_program PUBLIC framework ole32 oleaut32 uuid)

  add_executable(DuvantelExample WIN32
    $<TARGET_OBJECTS:duvantel_program>
    $<TARGET_OBJECTS:framework_entry>
    ${PROJECT_SOURCE_DIR}/res/DuvantelExample.rc)
  target_link_libraries(DuvantelExample PRIVATE duvantel_program)
endif()
