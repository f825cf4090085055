# Renders the icon frame with demo-capture and cuts the icons from it with gen-icons.
#   cmake -DCAPTURE=... -DGEN_ICONS=... -DWORK=... -DOUT=... -DNAME=... -DFPS=... -DFROM=... -DTO=... -P make_icons.cmake
# The frame directory is scratch: it is made afresh and removed again. The icons are made afresh too.
file(REMOVE_RECURSE ${WORK} ${OUT})
execute_process(COMMAND ${CAPTURE} --out ${WORK} --fps ${FPS} --from ${FROM} --to ${TO} --scale 2
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB frames ${WORK}/frame-*.png)
list(LENGTH frames count)
if(NOT code EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "demo-capture gave ${count} frames for the icon (exit code ${code}), not one:\n${out}")
endif()
execute_process(COMMAND ${GEN_ICONS} ${frames} ${OUT} ${NAME} RESULT_VARIABLE code ERROR_VARIABLE out)
file(REMOVE_RECURSE ${WORK})
if(NOT code EQUAL 0)
  message(FATAL_ERROR "gen-icons failed:\n${out}")
endif()
