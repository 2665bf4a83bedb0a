# Run by the web build (cmake -P) after each link: vossamir-wasm.js, the
# game's module as a script that sets self.VossamirWasm to its bytes in
# base64, for a frame of no origin, whose fetch of vossamir.wasm is a
# cross-origin request that static hosts do not answer (web/index.html).
# Written beside and renamed, so a failed run leaves no half.
# In: WASM (vossamir.wasm), OUT (vossamir-wasm.js).
execute_process(COMMAND base64 -w 0 ${WASM} OUTPUT_VARIABLE bytes RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${WASM} could not be read")
endif()
file(WRITE ${OUT}.part "self.VossamirWasm = '${bytes}';\n")
file(RENAME ${OUT}.part ${OUT})
