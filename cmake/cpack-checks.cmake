# Checks cpack makes before it packs: a Debian package without its Depends line would install and then not run.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(PRELVIK_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT PRELVIK_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found (package dpkg-dev): the package would name none of the libraries it needs")
  endif()
endif()
