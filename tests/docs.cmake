# The README's exit-code table and the man page's EXIT STATUS name the same codes, and the check
# against small pairs that differ.
demo_requires(have "the documentation tests" Python3)
if(NOT have)
  return()
endif()
add_test(NAME docs.exit_codes_agree
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/exit_codes_check.py ${CMAKE_SOURCE_DIR}/README.md
                 ${CMAKE_SOURCE_DIR}/packaging/zingos.6)
add_test(NAME docs.exit_codes_check_catches COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/exit_codes_check.py --self-test)
