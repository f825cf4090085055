# The music module: the generator must reproduce the committed module.tmp byte for byte; the
# AssetsMusic suites read it with libopenmpt and libxmp, two players nobody here wrote, measure
# its renders with ffmpeg's loudness meter and hold its patterns to the score's harmony.
set(MUSIC_DIR ${CMAKE_BINARY_DIR}/assets-music)
file(MAKE_DIRECTORY ${MUSIC_DIR})
add_generated_asset_test(assets.music gen-module ${MUSIC_DIR}/module.tmp ${CMAKE_SOURCE_DIR}/assets/module.tmp)
if(TARGET song-measure)
  target_link_libraries(demo-tests PRIVATE gen-module-score song-measure)
endif()
