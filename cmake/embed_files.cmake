# Writes files as a C++ source of byte arrays, so that the program carries them in its image on
# every platform with no assembler:
#   cmake -DOUTPUT=embedded_files_data.cpp -DDIR=assets -DFILES="module.tmp;gus.mse;..." -P embed_files.cmake
# EmbeddedFiles() lists them in the order given, under their bare names.
set(source "// Made at build time by cmake/embed_files.cmake from ${DIR}.\n")
string(APPEND source "#include \"platform/embedded_files.h\"\n\nnamespace {\n")
set(table "")
set(index 0)
foreach(name ${FILES})
  file(READ ${DIR}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes a line; one byte more than the file, so that an empty file is still an array.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND source "alignas(16) const std::uint8_t file${index}[] = {\n    ${bytes}0};\n")
  string(APPEND table "        {\"${name}\", {file${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND source "}  // namespace\n\n"
       "const std::array<platform::EmbeddedFile, ${index}>& platform::EmbeddedFiles() {\n"
       "    static const std::array<platform::EmbeddedFile, ${index}> files{{\n${table}    }};\n"
       "    return files;\n}\n")
file(WRITE ${OUTPUT} "${source}")
