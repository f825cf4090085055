# Debian's emscripten (3.1.6, clang 14): the platform file it ships, plus what this project needs
# of it. Its cache is frozen, so none of its ports (SDL, zlib, libpng) can be used: the web build
# needs none. Its JavaScript optimiser, run by node at link time, finds acorn only on Debian's
# node path. C++ exceptions (the program's halts) need -fexceptions at compile and link.
#   cmake -S src/web -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake ...
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
