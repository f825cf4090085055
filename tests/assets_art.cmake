# The generated assets: each generator must reproduce the committed file byte for byte,
# and the font picture must read back through Pillow and ImageMagick as the generator drew it.
set(ART_DIR ${CMAKE_BINARY_DIR}/assets-art)
file(MAKE_DIRECTORY ${ART_DIR})

add_test(NAME assets.font.generate
         COMMAND gen-font ${ART_DIR}/font2.pcx ${ART_DIR}/font2.raw)
set_tests_properties(assets.font.generate PROPERTIES FIXTURES_SETUP font_generated)
add_test(NAME assets.font.matches_generator
         COMMAND ${CMAKE_COMMAND} -E compare_files ${ART_DIR}/font2.pcx ${CMAKE_SOURCE_DIR}/assets/font2.pcx)
add_test(NAME assets.font.foreign_readers
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/pcx_check.py
                 ${CMAKE_SOURCE_DIR}/assets/font2.pcx ${ART_DIR}/font2.raw)
set_tests_properties(assets.font.matches_generator assets.font.foreign_readers
                     PROPERTIES FIXTURES_REQUIRED font_generated)

add_test(NAME assets.ball.generate COMMAND gen-ball ${ART_DIR}/kule.fen)
set_tests_properties(assets.ball.generate PROPERTIES FIXTURES_SETUP ball_generated)
add_test(NAME assets.ball.matches_generator
         COMMAND ${CMAKE_COMMAND} -E compare_files ${ART_DIR}/kule.fen ${CMAKE_SOURCE_DIR}/assets/kule.fen)
set_tests_properties(assets.ball.matches_generator PROPERTIES FIXTURES_REQUIRED ball_generated)
