# The end-to-end tests of demo-capture run the program itself: build it with the tests.
if(TARGET demo-capture)
  add_dependencies(demo-tests demo-capture)
endif()
