# The same show on every machine: demo-digest's lines for the whole show at 70 fps, seeds 1 and 2,
# as this build gives them (portable.digest.native), then from the same build with the vector paths
# off, and from demo-digest cross-built for 64-bit ARM and run under qemu's user mode, which must
# be the same lines. portable.digest.pictures checks the lines themselves: demo-capture's pictures
# read by PIL and hashed by the script, its timeline and its blocks. Each group needs its programs:
# where one is missing the group is left out, with a note.
set(PORTABLE_WORK ${CMAKE_BINARY_DIR}/portable)

# The whole core compiles for WebAssembly with Debian's emscripten, and for 64-bit ARM with clang
# as well as with the cross compiler below.
find_program(EMXX em++)
find_program(CLANGXX clang++)
if(EMXX AND CLANGXX)
  set(CORE_CHECK_FLAGS -std=c++20 -O2 -ffp-contract=off -fno-math-errno -Wall -Wextra -I${CMAKE_SOURCE_DIR}/src)
  foreach(target wasm aarch64_clang)
    file(MAKE_DIRECTORY ${PORTABLE_WORK}/core-${target})
  endforeach()
  add_test(NAME portable.core.compiles.wasm COMMAND ${EMXX} ${CORE_CHECK_FLAGS} -c ${CORE_SOURCES}
           WORKING_DIRECTORY ${PORTABLE_WORK}/core-wasm)
  add_test(NAME portable.core.compiles.aarch64_clang
           COMMAND ${CLANGXX} --target=aarch64-linux-gnu ${CORE_CHECK_FLAGS} -c ${CORE_SOURCES}
           WORKING_DIRECTORY ${PORTABLE_WORK}/core-aarch64_clang)
else()
  message(STATUS "Not run: the portable.core.compiles tests (missing: em++ or clang++)")
endif()

if(NOT TARGET demo-digest)
  message(STATUS "Not run: the portable.digest tests (missing: demo-digest)")
  return()
endif()
set(DIGEST_LINES /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/digest_lines.py)
foreach(seed 1 2)
  set(native ${PORTABLE_WORK}/native-seed${seed}.txt)
  add_test(NAME portable.digest.native.seed${seed}
           COMMAND ${DIGEST_LINES} --write ${native} -- $<TARGET_FILE:demo-digest> --fps 70 --seed ${seed})
  set_tests_properties(portable.digest.native.seed${seed} PROPERTIES FIXTURES_SETUP portable.native.seed${seed})
  add_test(NAME portable.digest.no_vectors.seed${seed}
           COMMAND ${DIGEST_LINES} --expect ${native} -- $<TARGET_FILE:demo-digest> --fps 70 --seed ${seed}
                   --no-vectors)
  set_tests_properties(portable.digest.no_vectors.seed${seed} PROPERTIES FIXTURES_REQUIRED portable.native.seed${seed})
endforeach()
# What a user can get wrong: a bad option ends with 2 before the show, lines that cannot be written
# with 1, each with its message.
add_test(NAME portable.digest.failures
         COMMAND sh -c "\"$0\" --fps 0 2>&1 >/dev/null | grep -q \"bad value '0' for --fps\" &&
                        { \"$0\" --fps 0 2>/dev/null; [ $? = 2 ]; } &&
                        { \"$0\" --fps 1 2>&1 >/dev/full | grep -q 'cannot write the lines'; } &&
                        { \"$0\" --fps 1 >/dev/full 2>/dev/null; [ $? = 1 ]; }"
                 $<TARGET_FILE:demo-digest>)
if(TARGET demo-capture)
  add_test(NAME portable.digest.pictures
           COMMAND ${DIGEST_LINES} --pictures ${PORTABLE_WORK}/native-seed1.txt --capture $<TARGET_FILE:demo-capture>
                   --work ${PORTABLE_WORK}/pictures --seed 1)
  set_tests_properties(portable.digest.pictures PROPERTIES FIXTURES_REQUIRED portable.native.seed1)
endif()

# The cross build: libopenmpt's source fetched once into the build tree, then the core and the
# checker alone (tools/digest/cross) with Debian's aarch64 cross compiler and Ninja.
find_program(AARCH64_CXX aarch64-linux-gnu-g++)
find_program(QEMU_AARCH64 qemu-aarch64)
find_program(NINJA ninja)
if(NOT (AARCH64_CXX AND QEMU_AARCH64 AND NINJA))
  message(STATUS "Not run: the portable.digest.aarch64 tests (missing: aarch64-linux-gnu-g++, qemu-aarch64 or ninja)")
  return()
endif()
add_test(NAME portable.aarch64.build
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-digest-aarch64.sh ${PORTABLE_WORK} ${TEST_BUILD_JOBS})
set_tests_properties(portable.aarch64.build PROPERTIES FIXTURES_SETUP portable.aarch64 TIMEOUT 3000)
foreach(seed 1 2)
  add_test(NAME portable.digest.aarch64.seed${seed}
           COMMAND ${DIGEST_LINES} --expect ${PORTABLE_WORK}/native-seed${seed}.txt -- ${QEMU_AARCH64}
                   -L /usr/aarch64-linux-gnu ${PORTABLE_WORK}/aarch64/digest/demo-digest --fps 70 --seed ${seed})
  set_tests_properties(portable.digest.aarch64.seed${seed}
                       PROPERTIES FIXTURES_REQUIRED "portable.native.seed${seed};portable.aarch64")
endforeach()
