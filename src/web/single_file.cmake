# The page as one HTML file that plays from the file system: index.html with the wasm (base64,
# compiled from there at once) in place of its early fetch of demo.wasm, and demo.js in place of its
# script tag.
#   cmake -DPAGE=page-folder -DOUTPUT=demo.html -P single_file.cmake
file(READ ${PAGE}/index.html html)
file(READ ${PAGE}/demo.js js)
execute_process(COMMAND base64 -w0 ${PAGE}/demo.wasm OUTPUT_VARIABLE wasm RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "base64 could not read ${PAGE}/demo.wasm")
endif()
# Inside a script element, nothing may close it early.
string(REPLACE "</script" "<\\/script" js "${js}")

# The element that begins with start, up to its end tag, replaced by with.
function(replace_element start with)
  string(FIND "${html}" "${start}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${PAGE}/index.html has no ${start}")
  endif()
  string(SUBSTRING "${html}" ${at} -1 rest)
  string(FIND "${rest}" "</script>" end)
  math(EXPR end "${end} + 9")
  string(SUBSTRING "${html}" 0 ${at} before)
  string(SUBSTRING "${rest}" ${end} -1 after)
  set(html "${before}${with}${after}" PARENT_SCOPE)
endfunction()
replace_element("<script id=\"early-wasm\">"
  "<script>var Module = { wasmCompiled: WebAssembly.compile(Uint8Array.from(atob('${wasm}'), (c) => c.charCodeAt(0))) };</script>")
replace_element("<script src=\"demo.js\">" "<script>${js}</script>")
file(WRITE ${OUTPUT} "${html}")
