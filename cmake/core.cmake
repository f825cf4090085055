# The core and the operating system's backend, which need no library: what every build of the
# project compiles, the whole project (CMakeLists.txt) and the checker built alone for another
# processor (tools/digest/cross). DEMO_ROOT is the repository.
get_filename_component(DEMO_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
# Floating point exactly as written: no fused multiply-add wherever the target could fuse; the math
# functions do not set errno, which lets the rounding to integers be done inline.
add_compile_options(-ffp-contract=off -fno-math-errno)

set(BACKEND ${DEMO_ROOT}/src/backend)
# Files made new in directories the programs do not own; the demo, demo-capture and the tools that
# write sound files share it.
add_library(demo-fresh-file STATIC ${BACKEND}/fresh_file.cpp)
target_include_directories(demo-fresh-file PUBLIC ${DEMO_ROOT}/src)
# The name the program was started under, which its messages begin with.
add_library(demo-program-name STATIC ${BACKEND}/program_name.cpp)
target_include_directories(demo-program-name PUBLIC ${DEMO_ROOT}/src)
# What the core calls of the operating system at link time (files, the endings, the private
# directory); it calls nothing of the core back. A platform without signals or a terminal (the web
# page) sets DEMO_SYSTEM_SOURCES to its own.
if(NOT DEFINED DEMO_SYSTEM_SOURCES)
  set(DEMO_SYSTEM_SOURCES ${BACKEND}/posix_files.cpp ${BACKEND}/endings.cpp)
endif()
add_library(demo-system STATIC ${DEMO_SYSTEM_SOURCES})
target_include_directories(demo-system PRIVATE ${DEMO_ROOT}/src)
target_link_libraries(demo-system PRIVATE demo-fresh-file PUBLIC demo-program-name)

# The four files the program carries, as a source made from assets/ (rebuilt when one changes).
set(EMBEDDED_FILES module.tmp gus.mse font2.pcx kule.fen)
list(TRANSFORM EMBEDDED_FILES PREPEND ${DEMO_ROOT}/assets/ OUTPUT_VARIABLE EMBEDDED_PATHS)
set(EMBEDDED_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_files_data.cpp)
add_custom_command(OUTPUT ${EMBEDDED_SOURCE}
                   COMMAND ${CMAKE_COMMAND} -DOUTPUT=${EMBEDDED_SOURCE} -DDIR=${DEMO_ROOT}/assets
                           "-DFILES=${EMBEDDED_FILES}" -P ${DEMO_ROOT}/cmake/embed_files.cmake
                   DEPENDS ${EMBEDDED_PATHS} ${DEMO_ROOT}/cmake/embed_files.cmake
                   COMMENT "Embedding ${EMBEDDED_FILES}" VERBATIM)

# The core: every subsystem under src/, one folder each, on the machine's interfaces in
# src/platform. Of the backends it links only demo-system; what talks to a library lives in
# src/backend, one target per library, which links the core and is linked only where it is used.
file(GLOB_RECURSE CORE_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/src/*.cpp)
list(FILTER CORE_SOURCES EXCLUDE REGEX "/src/(main\\.cpp|backend/|web/)")
list(APPEND CORE_SOURCES ${EMBEDDED_SOURCE})
add_library(democore STATIC ${CORE_SOURCES})
target_include_directories(democore PUBLIC ${DEMO_ROOT}/src)
target_link_libraries(democore PUBLIC demo-system)
