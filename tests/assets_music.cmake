# The music module: the generator must reproduce the committed module.tmp byte for byte; the
# AssetsMusic suites read it with libopenmpt and libxmp, two players nobody here wrote.
set(MUSIC_DIR ${CMAKE_BINARY_DIR}/assets-music)
file(MAKE_DIRECTORY ${MUSIC_DIR})

add_test(NAME assets.music.generate COMMAND gen-module ${MUSIC_DIR}/module.tmp)
set_tests_properties(assets.music.generate PROPERTIES FIXTURES_SETUP music_generated)
add_test(NAME assets.music.matches_generator
         COMMAND ${CMAKE_COMMAND} -E compare_files ${MUSIC_DIR}/module.tmp ${CMAKE_SOURCE_DIR}/assets/module.tmp)
set_tests_properties(assets.music.matches_generator PROPERTIES FIXTURES_REQUIRED music_generated)

pkg_check_modules(MUSIC_XMP REQUIRED IMPORTED_TARGET libxmp)
target_link_libraries(demo-tests PRIVATE PkgConfig::MUSIC_XMP)
