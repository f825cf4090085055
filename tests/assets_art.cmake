# The generated assets: each generator must reproduce the committed file byte for byte,
# and the font picture must read back through Pillow and ImageMagick as the generator drew it.
set(ART_DIR ${CMAKE_BINARY_DIR}/assets-art)
file(MAKE_DIRECTORY ${ART_DIR})

add_generated_asset_test(assets.font gen-font ${ART_DIR}/font2.pcx ${CMAKE_SOURCE_DIR}/assets/font2.pcx
                         ${ART_DIR}/font2.raw)
demo_requires(have "assets.font.foreign_readers" Python3)
if(have)
  add_test(NAME assets.font.foreign_readers
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/pcx_check.py
                   ${CMAKE_SOURCE_DIR}/assets/font2.pcx ${ART_DIR}/font2.raw)
  set_tests_properties(assets.font.foreign_readers PROPERTIES FIXTURES_REQUIRED assets.font.generated)
endif()

add_generated_asset_test(assets.ball gen-ball ${ART_DIR}/kule.fen ${CMAKE_SOURCE_DIR}/assets/kule.fen)
