# WebAssembly (wasm32-wasi) with Debian's clang and its WebAssembly C and C++
# libraries (wasi-libc, libc++-dev-wasm32, libclang-rt-dev-wasm32). The
# programs are .wasm modules; the tests run them under the project's WASI
# host in Node (web/run.js), and the build makes the page that runs them in
# a browser.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/platform)
set(CMAKE_SYSROOT /usr)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# WebAssembly's libc++ is built without exceptions.
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
# Names serve no reader of the page.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--strip-all)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
find_program(NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NODE} ${CMAKE_CURRENT_LIST_DIR}/../web/run.js)
