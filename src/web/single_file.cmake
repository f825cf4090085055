# The page as one HTML file that plays from the file system: the wasm (base64) and demo.js inside
# index.html, in place of its script tag.
#   cmake -DPAGE=page-folder -DOUTPUT=demo.html -P single_file.cmake
file(READ ${PAGE}/index.html html)
file(READ ${PAGE}/demo.js js)
execute_process(COMMAND base64 -w0 ${PAGE}/demo.wasm OUTPUT_VARIABLE wasm RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "base64 could not read ${PAGE}/demo.wasm")
endif()
# Inside a script element, nothing may close it early.
string(REPLACE "</script" "<\\/script" js "${js}")
set(tag "<script src=\"demo.js\"></script>")
string(FIND "${html}" "${tag}" at)
if(at LESS 0)
  message(FATAL_ERROR "${PAGE}/index.html has no ${tag}")
endif()
string(REPLACE "${tag}"
       "<script>var Module = { wasmBinary: Uint8Array.from(atob('${wasm}'), (c) => c.charCodeAt(0)) };</script>\n<script>${js}</script>"
       html "${html}")
file(WRITE ${OUTPUT} "${html}")
