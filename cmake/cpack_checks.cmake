# Read by cpack for each package it makes. A Debian package lists the
# shared libraries its programs need, which dpkg-shlibdeps finds; without
# it CPack would write an incomplete Depends and succeed.
if(CPACK_GENERATOR STREQUAL "DEB")
  # CPack looks for it on the PATH alone.
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps NO_DEFAULT_PATH PATHS ENV PATH)
  if(NOT DPKG_SHLIBDEPS)
    message(FATAL_ERROR "cpack -G DEB needs dpkg-shlibdeps to list the package's dependencies: "
                        "apt-get install dpkg-dev")
  endif()
endif()
# gridmc-class serves the page the WebAssembly build makes: a package
# without it would install a server with nothing to serve.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_GRIDMC_CLASS_PAGE
   AND NOT EXISTS "${CPACK_GRIDMC_CLASS_PAGE}/live.html")
  message(FATAL_ERROR "cpack -G DEB packs gridmc-class's page, which ${CPACK_GRIDMC_CLASS_PAGE} "
                      "lacks: build it first (cmake --workflow --preset wasm)")
endif()
