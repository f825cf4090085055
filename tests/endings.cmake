# The demo in a real terminal (tmux): signals at the progress bar, the menu and the show, Ctrl-Z
# and fg; the terminal's modes and scroll region afterwards, and nothing left in TMPDIR.
demo_requires(have "endings.terminal" demo Python3)
if(NOT have)
  return()
endif()
add_test(NAME endings.terminal
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/endings_tmux.py --demo $<TARGET_FILE:demo>
                 --work ${CMAKE_BINARY_DIR}/endings-terminal)
set_tests_properties(endings.terminal PROPERTIES TIMEOUT 600
                     ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
