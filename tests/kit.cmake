# The driver file: the generator must reproduce the committed gus.mse byte for byte.
set(KIT_DIR ${CMAKE_BINARY_DIR}/kit)
file(MAKE_DIRECTORY ${KIT_DIR})

add_test(NAME kit.driver.generate COMMAND gen-driver ${KIT_DIR}/gus.mse)
set_tests_properties(kit.driver.generate PROPERTIES FIXTURES_SETUP driver_generated)
add_test(NAME kit.driver.matches_generator
         COMMAND ${CMAKE_COMMAND} -E compare_files ${KIT_DIR}/gus.mse ${CMAKE_SOURCE_DIR}/assets/gus.mse)
set_tests_properties(kit.driver.matches_generator PROPERTIES FIXTURES_REQUIRED driver_generated)

# libxmp, a player nobody here wrote, gives the timeline the kit's answers are checked against.
pkg_check_modules(KIT_XMP REQUIRED IMPORTED_TARGET libxmp)
target_link_libraries(demo-tests PRIVATE PkgConfig::KIT_XMP)
