# The folders' include rules over the sources as they are, and the checker against a small tree with
# one breach of each kind.
add_test(NAME layering.includes
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/layering_check.py ${CMAKE_SOURCE_DIR}/src)
add_test(NAME layering.catches_breaches
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/layering_check.py --self-test)
