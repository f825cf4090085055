# The web page in a real browser: built with Debian's emscripten (scripts/build-web.sh, into the
# build tree), playwright-core installed from tests/web's lock file with npm ci, and Debian's
# Chromium, headless, driven by tests/web/page_test.js, which serves the page on 127.0.0.1 itself.
# Screenshots go to web/shots/ (and web/held/held/). The page's frames are checked against
# demo-digest's lines (the portable tests' native ones) and demo-capture's pictures. Not in the
# sanitizer build: the page's code is not this build's. On two cores: the page's build about 7 CPU
# minutes (libopenmpt most of it), the tests in the browser about 1.5 minutes, the sync test the
# show's four minutes of real time at a tenth of a core.
if(DEMO_SANITIZE)
  return()
endif()
set(WEB_WORK ${CMAKE_BINARY_DIR}/web)
find_program(EMXX em++)
find_program(CHROMIUM chromium)
find_program(NPM npm)
find_program(NODE node)
if(NOT EMXX OR NOT CHROMIUM OR NOT NPM OR NOT NODE)
  message(STATUS "Not built: the web tests (missing: em++, chromium, node or npm; scripts/deps.sh --test installs them)")
  return()
endif()
add_test(NAME web.page.build COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-web.sh ${WEB_WORK}/page-build ${TEST_BUILD_JOBS})
set_tests_properties(web.page.build PROPERTIES FIXTURES_SETUP web.page TIMEOUT 3000)
add_test(NAME web.node.install
         COMMAND sh -c "mkdir -p \"$1\" && cp \"$0/package.json\" \"$0/package-lock.json\" \"$1\" &&
                        cd \"$1\" && npm ci --no-audit --no-fund --loglevel=error"
                 ${CMAKE_CURRENT_SOURCE_DIR}/web ${WEB_WORK}/node)
set_tests_properties(web.node.install PROPERTIES FIXTURES_SETUP web.node TIMEOUT 600)

set(PAGE ${WEB_WORK}/page-build/page)
set(PAGE_TEST ${NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.js)
add_test(NAME web.page.show COMMAND ${PAGE_TEST} show ${PAGE} ${WEB_WORK}/shots/show)
# Where the browser has no AudioWorklet, the sound comes through a ScriptProcessor.
add_test(NAME web.page.show_script COMMAND ${PAGE_TEST} show-script ${PAGE} ${WEB_WORK}/shots/show-script)
add_test(NAME web.page.nosound COMMAND ${PAGE_TEST} nosound ${PAGE} ${WEB_WORK}/shots/nosound)
# Taps, clicks and keys: at the menu only its buttons answer; full screen by a double click and by
# Alt+Enter, neither a key; a click ends the show as a key does.
add_test(NAME web.page.input COMMAND ${PAGE_TEST} input ${PAGE})
# The page's thread held up: the sound goes on from its queue, still in step.
add_test(NAME web.page.busy COMMAND ${PAGE_TEST} busy ${PAGE})
add_test(NAME web.page.single_file COMMAND ${PAGE_TEST} single ${WEB_WORK}/page-build/demo.html
                                           ${WEB_WORK}/shots/single)
# Hidden, the page pauses picture and music together (as the browser reports a background tab).
add_test(NAME web.page.hidden COMMAND ${PAGE_TEST} hidden ${PAGE})
set(WEB_TESTS web.page.show web.page.show_script web.page.nosound web.page.input web.page.busy web.page.single_file
              web.page.hidden)
foreach(seed 1 2)
  add_test(NAME web.digest.seed${seed}
           COMMAND ${PAGE_TEST} digest ${PAGE} ${seed} 70 ${CMAKE_BINARY_DIR}/portable/native-seed${seed}.txt)
  set_tests_properties(web.digest.seed${seed} PROPERTIES FIXTURES_REQUIRED portable.native.seed${seed} TIMEOUT 1800)
  list(APPEND WEB_TESTS web.digest.seed${seed})
endforeach()
# One frame of every effect held on the page's canvas, read back from the browser, against
# demo-capture's PNG of it.
if(TARGET demo-capture AND Python3_FOUND)
  add_test(NAME web.page.held_frames
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/web/held_frames.py
                   --lines ${CMAKE_BINARY_DIR}/portable/native-seed1.txt --capture $<TARGET_FILE:demo-capture>
                   --page-test ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.js --page ${PAGE}
                   --work ${WEB_WORK}/held)
  set_tests_properties(web.page.held_frames PROPERTIES FIXTURES_REQUIRED portable.native.seed1 TIMEOUT 900)
  list(APPEND WEB_TESTS web.page.held_frames)
endif()
# The whole show in step with its music, heard on a private PulseAudio server (tests/sync_e2e.py's),
# measured by demo-sync-check as the native program's sync.whole_show is.
if(TARGET demo-sync-check AND Python3_FOUND)
  add_test(NAME web.page.sync
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/web/page_sync.py $<TARGET_FILE:demo-sync-check>
                   ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.js ${PAGE} --node ${NODE})
  # Chromium's sound path keeps up only when its threads get a core when they ask for one: with a
  # busy test beside it on a two-core machine the output stutters (the native program's does not).
  # It takes two of the jobs, so that on such a machine it runs alone.
  set_tests_properties(web.page.sync PROPERTIES TIMEOUT 900 PROCESSORS 2)
  list(APPEND WEB_TESTS web.page.sync)
endif()
set_tests_properties(${WEB_TESTS} PROPERTIES ENVIRONMENT "NODE_PATH=${WEB_WORK}/node/node_modules;CHROMIUM=${CHROMIUM}")
foreach(test ${WEB_TESTS})
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED web.page web.node)
endforeach()
