# The end-to-end tests of demo-capture run the program itself: build it with the tests.
add_dependencies(demo-tests demo-capture)
