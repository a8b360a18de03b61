# Writes OUT/index.html from PAGE_IN with the sizes of OUT/cradle.wasm and OUT/cradle.data put in for
# the page's loading bar (cmake -DPAGE_IN=... -DOUT=... -P WebPage.cmake).
file(SIZE "${OUT}/cradle.wasm" WASM_BYTES)
file(SIZE "${OUT}/cradle.data" DATA_BYTES)
configure_file("${PAGE_IN}" "${OUT}/index.html" @ONLY)
