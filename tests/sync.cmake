# The measurement itself, on a recording made here with known timing.
if(TARGET sync-measure)
  target_link_libraries(demo-tests PRIVATE sync-measure)
endif()

# The live program on a real sound server (a private PulseAudio with a null sink, started by
# sync_e2e.py): the heard accents against the presented frames, measured by demo-sync-check.
# The whole show plays once in real time (about four minutes), so these run in the normal build
# only; the sanitizer build runs the same code on SDL's dummy driver and the virtual sink.
demo_requires(have "the sync tests" demo demo-sync-check Python3)
if(have)
  set(SYNC_E2E /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/sync_e2e.py $<TARGET_FILE:demo>
               $<TARGET_FILE:demo-sync-check>)
  if(NOT DEMO_SANITIZE)
    add_test(NAME sync.whole_show COMMAND ${SYNC_E2E})
    # Buffering the server knows of and reports: compensated.
    add_test(NAME sync.server_latency COMMAND ${SYNC_E2E} --seconds 30 --client-latency 150)
    # A delay after the device that nobody reports, as a wireless speaker has: without --audio-delay
    # the picture leads by that much, with it the two meet again.
    add_test(NAME sync.unreported_delay COMMAND ${SYNC_E2E} --seconds 30 --speaker-latency 120
             --expect-median -113 --max-median 10 --max-p95 140)
    add_test(NAME sync.audio_delay COMMAND ${SYNC_E2E} --seconds 30 --speaker-latency 120 --audio-delay 120)
    add_test(NAME sync.no_server COMMAND ${SYNC_E2E} --no-server)
    # Two busy loops on the program's one core: the frames and the mixing ask for the processor first.
    add_test(NAME sync.loaded COMMAND ${SYNC_E2E} --seconds 30 --loaded 2)
    set_tests_properties(sync.whole_show sync.server_latency sync.unreported_delay sync.audio_delay sync.no_server
                         sync.loaded PROPERTIES TIMEOUT 900)
    # Too little address space for the server's memory pool (the sanitizers need far more than any
    # such limit leaves).
    set(SYNC_CASES memory)
  endif()

  # The sound server's faults, each a few seconds long: a server that takes the connection and never
  # answers (a bare socket, PulseAudio stopped, the stopped one in a process group that is orphaned
  # meanwhile), the same with a Ctrl-C during the attempt, a Ctrl-C mid-show, a server stopped as the
  # show ends, and one killed or stopped mid-show.
  list(APPEND SYNC_CASES unanswered-socket unanswered-stopped orphaned-stopped interrupted-socket interrupted-stopped
       interrupted-show stalled-end server-dies server-stops)
  foreach(case ${SYNC_CASES})
    add_test(NAME sync.${case} COMMAND ${SYNC_E2E} --case ${case})
    set_tests_properties(sync.${case} PROPERTIES TIMEOUT 300)
  endforeach()

  # No server and no device: no word from the libraries, and --no-sound-device plays the show with
  # the music's position on the clock, as demo-capture has it.
  if(TARGET demo-capture)
    add_test(NAME sync.no_device COMMAND ${SYNC_E2E} --case no-device --capture $<TARGET_FILE:demo-capture>)
    set_tests_properties(sync.no_device PROPERTIES TIMEOUT 300)
  endif()
  # The programs named by paths relative to the directory the script starts in (from the build
  # directory's parent, so that the paths hold a directory and are not looked up on PATH).
  add_test(NAME sync.relative_paths
           COMMAND sh -c "exec /usr/bin/python3 \"$0\" \"$(realpath --relative-to=. \"$1\")\" \"$(realpath --relative-to=. \"$2\")\" --case unanswered-socket"
                   ${CMAKE_CURRENT_SOURCE_DIR}/sync_e2e.py $<TARGET_FILE:demo> $<TARGET_FILE:demo-sync-check>
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/..)
  set_tests_properties(sync.relative_paths PROPERTIES TIMEOUT 300)
endif()
