# The window on a private X server (Xvfb with openbox), driven by window_e2e.py (and, with no
# window manager, full screen by window_fullscreen.py): the show as the
# window shows it against demo-capture's frames, keys, close, full screen, no display, a display
# that goes away, window managers that never show the window; the text
# screen in the window against a drawing made from the console fonts, started as a desktop entry
# does and from a terminal (tmux); and the probe's checkerboard for the size of every VGA pixel,
# through both of SDL's renderers.
demo_requires(have "the window tests" demo demo-capture Python3)
if(NOT have)
  return()
endif()
add_executable(window-probe ${CMAKE_CURRENT_SOURCE_DIR}/window/probe.cpp)
target_link_libraries(window-probe PRIVATE demo-sdl)

set(WINDOW_E2E /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/window_e2e.py)
set(WINDOW_WORK ${CMAKE_BINARY_DIR}/window-e2e)
foreach(scenario key sizes close lost)
  add_test(NAME window.e2e.${scenario}
           COMMAND ${WINDOW_E2E} ${scenario} --demo $<TARGET_FILE:demo>
                   --capture $<TARGET_FILE:demo-capture> --work ${WINDOW_WORK}/${scenario})
endforeach()
add_test(NAME window.e2e.nodisplay
         COMMAND ${WINDOW_E2E} nodisplay --demo $<TARGET_FILE:demo> --work ${WINDOW_WORK}/nodisplay)
foreach(scenario menuclose lostmidrow unmapped placement pointer closequit background)
  add_test(NAME window.e2e.${scenario} COMMAND ${WINDOW_E2E} ${scenario} --demo $<TARGET_FILE:demo>
                                                --work ${WINDOW_WORK}/${scenario})
endforeach()
# The class the desktop entry's StartupWMClass names.
add_test(NAME window.e2e.desktop
         COMMAND ${WINDOW_E2E} desktop --demo $<TARGET_FILE:demo> --fonts ${CMAKE_SOURCE_DIR}/fonts --wm-class zingos
                 --work ${WINDOW_WORK}/desktop)
add_test(NAME window.e2e.terminal
         COMMAND ${WINDOW_E2E} terminal --demo $<TARGET_FILE:demo> --fonts ${CMAKE_SOURCE_DIR}/fonts
                 --work ${WINDOW_WORK}/terminal)
# A module error: the message drawn on the graphics screen, the title's hint while a key is awaited.
add_test(NAME window.e2e.teletype
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/window_teletype.py --demo $<TARGET_FILE:demo>
                 --work ${WINDOW_WORK}/teletype)
add_test(NAME window.pixels.software
         COMMAND ${WINDOW_E2E} pixels --probe $<TARGET_FILE:window-probe> --work ${WINDOW_WORK}/software)
add_test(NAME window.pixels.opengl
         COMMAND ${WINDOW_E2E} pixels --probe $<TARGET_FILE:window-probe> --renderer opengl
                 --work ${WINDOW_WORK}/opengl)
# On a real display the system's libraries keep memory to the end that a sanitizer build reports:
# D-Bus, which SDL's video start connects to, and Mesa's GL driver, which SDL loads and unloads
# again (its stack can then no longer be named, so no suppression matches it). Leaks of the window
# itself are checked by WindowTest on SDL's dummy driver.
set_tests_properties(window.e2e.key window.e2e.sizes window.e2e.close window.e2e.lost window.e2e.nodisplay
                     window.e2e.desktop window.e2e.terminal window.e2e.menuclose window.e2e.lostmidrow
                     window.e2e.unmapped window.e2e.placement window.e2e.pointer
                     window.e2e.closequit window.e2e.background window.e2e.teletype
                     window.pixels.software window.pixels.opengl PROPERTIES TIMEOUT 400
                     ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
# Full screen on a server with no window manager: the window covers the screen itself.
add_test(NAME window.fullscreen.nomanager
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/window_fullscreen.py --demo $<TARGET_FILE:demo>
                 --capture $<TARGET_FILE:demo-capture> --work ${WINDOW_WORK}/fullscreen-nomanager)
set_tests_properties(window.fullscreen.nomanager PROPERTIES TIMEOUT 400 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
# Standard input beside the window (the wait for a key ends on either), and nothing left running
# after a whole run; the server and the demo's driving from window_e2e.py.
foreach(scenario stdinkey leftover)
  add_test(NAME window.start.${scenario}
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/window_start_e2e.py ${scenario}
                   --demo $<TARGET_FILE:demo> --work ${WINDOW_WORK}/start-${scenario})
  set_tests_properties(window.start.${scenario} PROPERTIES TIMEOUT 400 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endforeach()
