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
