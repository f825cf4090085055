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

# The core: every subsystem under src/, one folder each, on the machine's interfaces in
# src/platform. It links no library: what talks to the operating system or a library lives in
# src/backend, one target per library, linked only where it is used.
file(GLOB_RECURSE CORE_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/src/*.cpp)
list(FILTER CORE_SOURCES EXCLUDE REGEX "/src/(main\\.cpp|backend/)")
add_library(democore STATIC ${CORE_SOURCES})
target_include_directories(democore PUBLIC ${DEMO_ROOT}/src)

set(BACKEND ${DEMO_ROOT}/src/backend)
# Files, directories, the terminal, signals and the embedded files: the operating system only. The
# core reads its files through it, and it reports through the core's halt and interrupt flag.
add_library(demo-system STATIC ${BACKEND}/posix_files.cpp ${BACKEND}/embedded_files.cpp ${BACKEND}/terminal.cpp
                               ${BACKEND}/endings.cpp)
target_compile_definitions(demo-system PRIVATE DEMO_ASSET_DIR="${DEMO_ROOT}/assets")
target_link_libraries(demo-system PUBLIC democore)
target_link_libraries(democore PUBLIC demo-system)
# The two call each other more than one level deep (the console notes the terminal's scrolling for
# the ending handlers, which raise the core's interrupt flag): list them three times.
set_property(TARGET democore demo-system PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
# The four files are assembled into the library image; rebuild when one changes.
file(GLOB ASSET_FILES CONFIGURE_DEPENDS ${DEMO_ROOT}/assets/*)
set_source_files_properties(${BACKEND}/embedded_files.cpp PROPERTIES OBJECT_DEPENDS "${ASSET_FILES}")

