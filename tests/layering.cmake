# The folders' include rules over the sources as they are, and the checker against a small tree with
# one breach of each kind.
demo_requires(have "the layering tests" Python3)
if(NOT have)
  return()
endif()
add_test(NAME layering.includes
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/layering_check.py ${CMAKE_SOURCE_DIR}/src)
add_test(NAME layering.catches_breaches
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/layering_check.py --self-test)

# No target links another that links it back, neither as CMake draws the targets (on a fresh
# configure of its own) nor as the static libraries call each other; and the checker against a
# circle of each kind.
function(collect_static_libraries dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found ${${out}})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND found $<TARGET_FILE:${target}>)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
  foreach(subdir ${subdirs})
    collect_static_libraries(${subdir} ${out})
    set(${out} ${${out}} PARENT_SCOPE)
  endforeach()
endfunction()
set(STATIC_LIBRARIES "")
collect_static_libraries(${CMAKE_SOURCE_DIR} STATIC_LIBRARIES)
add_test(NAME link.no_circle
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/link_check.py --source ${CMAKE_SOURCE_DIR}
                 --work ${CMAKE_BINARY_DIR}/link-graph --cmake ${CMAKE_COMMAND} --generator ${CMAKE_GENERATOR}
                 ${STATIC_LIBRARIES})
add_test(NAME link.catches_circles COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/link_check.py --self-test)
