# libopenmpt compiled from its source tree, for a target that has no build of it (a cross build, a
# web build): the tree of Debian's source package, which scripts/fetch-libopenmpt.sh unpacks. The
# sources are those its Makefile.am lists for the library; it is built without zlib, mpg123, ogg
# and vorbis, which no module here needs.
#   set(LIBOPENMPT_SOURCE_DIR ...) then include(cmake/libopenmpt.cmake): the target is openmpt.
if(NOT EXISTS ${LIBOPENMPT_SOURCE_DIR}/Makefile.am)
  message(FATAL_ERROR "No libopenmpt source tree at '${LIBOPENMPT_SOURCE_DIR}' (LIBOPENMPT_SOURCE_DIR): "
                      "scripts/fetch-libopenmpt.sh DIR fetches one.")
endif()
file(STRINGS ${LIBOPENMPT_SOURCE_DIR}/Makefile.am OPENMPT_SOURCE_LINES
     REGEX "^(MPT_FILES_(SRC_OPENMPT|COMMON|SOUNDBASE|SOUNDLIB|SOUNDDSP)|libopenmpt_la_SOURCES) \\+= [^$ ]+\\.cpp$")
set(OPENMPT_SOURCES)
foreach(line ${OPENMPT_SOURCE_LINES})
  string(REGEX REPLACE "^.* \\+= " "" source "${line}")
  list(APPEND OPENMPT_SOURCES ${LIBOPENMPT_SOURCE_DIR}/${source})
endforeach()
add_library(openmpt STATIC ${OPENMPT_SOURCES})
target_compile_features(openmpt PUBLIC cxx_std_17)
target_compile_definitions(openmpt PRIVATE LIBOPENMPT_BUILD)
target_include_directories(openmpt PUBLIC ${LIBOPENMPT_SOURCE_DIR}
                           PRIVATE ${LIBOPENMPT_SOURCE_DIR}/build/svn_version ${LIBOPENMPT_SOURCE_DIR}/src
                                   ${LIBOPENMPT_SOURCE_DIR}/common)
# Its own code, not ours: its warnings are not ours to mend, and it is built as its authors build it.
target_compile_options(openmpt PRIVATE -w -fvisibility=hidden)
