# The extended-precision tests on 64-bit ARM, where long double is not the x87's: cross-built with
# Debian's aarch64 compiler and run under qemu's user mode. There they check the software type
# against the x87's written-out answers and digests.
find_program(AARCH64_CXX aarch64-linux-gnu-g++)
find_program(QEMU_AARCH64 qemu-aarch64)
set(GTEST_SOURCES /usr/src/googletest/googletest)
if(AARCH64_CXX AND QEMU_AARCH64 AND EXISTS ${GTEST_SOURCES}/src/gtest-all.cc)
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/extended_test.aarch64)
  set(sources ${CMAKE_CURRENT_SOURCE_DIR}/extended_test.cpp ${CMAKE_SOURCE_DIR}/src/common/extended.cpp)
  add_custom_command(
    OUTPUT ${binary}
    COMMAND ${AARCH64_CXX} -std=c++20 -O2 -ffp-contract=off -static -pthread
            -I${CMAKE_SOURCE_DIR}/src -I${GTEST_SOURCES}/include -I${GTEST_SOURCES}
            ${GTEST_SOURCES}/src/gtest-all.cc ${GTEST_SOURCES}/src/gtest_main.cc ${sources} -o ${binary}
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/src/common/extended.h ${CMAKE_SOURCE_DIR}/src/common/arithmetic.h
    COMMENT "Cross-building the extended-precision tests for 64-bit ARM")
  add_custom_target(extended-test-aarch64 ALL DEPENDS ${binary})
  add_test(NAME extended.aarch64 COMMAND ${QEMU_AARCH64} ${binary})
else()
  message(STATUS "Not built: the extended-precision tests on 64-bit ARM (missing: aarch64-linux-gnu-g++, "
                 "qemu-aarch64 or the GoogleTest sources; scripts/deps.sh --test installs them)")
endif()
