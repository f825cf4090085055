# The driver file: the generator must reproduce the committed gus.mse byte for byte.
set(KIT_DIR ${CMAKE_BINARY_DIR}/kit)
file(MAKE_DIRECTORY ${KIT_DIR})
add_generated_asset_test(kit.driver gen-driver ${KIT_DIR}/gus.mse ${CMAKE_SOURCE_DIR}/assets/gus.mse)

# The kit on a sound server started by the test itself.
if(TARGET demo-pulse)
  target_link_libraries(demo-tests PRIVATE demo-pulse)
endif()
