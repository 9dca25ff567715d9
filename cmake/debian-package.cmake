# The Debian package's own files: its maintainer, copyright, changelog and compressed manual page.

# Who answers for a package built here: whoever builds it, as Debian's own
# tools take it from DEBFULLNAME and DEBEMAIL. Without them there is no
# address to give: the package then names the host that built it, under
# the top-level domain .invalid, kept for names that reach nobody.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(PRELVIK_BUILDER "$ENV{DEBEMAIL}")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(PRELVIK_BUILDER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  endif()
else()
  cmake_host_system_information(RESULT PRELVIK_BUILD_HOST QUERY HOSTNAME)
  string(TOLOWER "${PRELVIK_BUILD_HOST}" PRELVIK_BUILD_HOST)
  string(REGEX REPLACE "[^a-z0-9.-]" "" PRELVIK_BUILD_HOST "${PRELVIK_BUILD_HOST}")
  if(PRELVIK_BUILD_HOST STREQUAL "")
    set(PRELVIK_BUILD_HOST unnamed-host)
  endif()
  set(PRELVIK_BUILDER "prelvik packager at ${PRELVIK_BUILD_HOST} <prelvik@${PRELVIK_BUILD_HOST}.invalid>")
endif()
set(PRELVIK_MAINTAINER "${PRELVIK_BUILDER}" CACHE STRING
    "The Debian package's Maintainer field: who built the package, and where to reach them")
set(CPACK_PACKAGE_CONTACT "${PRELVIK_MAINTAINER}")

set(CPACK_PACKAGE_DESCRIPTION "prelvik reads FidoNet nodelists and pointlists, plain or packed as they are
sent around (ZIP, 7-Zip, RAR, gzip and the like), and writes the user list
of a message gateway, gate.usr: one line per node or point, its 4D address
and its operator's name, every name listed once. It adds the names of new
lists to the list it has, or starts the list anew and puts it in place only
after a whole run; a list base such as nodelist reads the newest issue.")

find_program(PRELVIK_GZIP gzip)
set(PRELVIK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${PRELVIK_PACKAGE_DIR})

# The licence as Debian's copyright file, from the LICENSE file itself.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE PRELVIK_LICENSE)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) [^\n]*\n\n" "" PRELVIK_LICENSE_TERMS "${PRELVIK_LICENSE}")
string(REGEX REPLACE "\n+$" "" PRELVIK_LICENSE_TERMS "${PRELVIK_LICENSE_TERMS}")
string(REPLACE "\n\n" "\n.\n" PRELVIK_LICENSE_TERMS "${PRELVIK_LICENSE_TERMS}")
string(REPLACE "\n" "\n " PRELVIK_LICENSE_TERMS " ${PRELVIK_LICENSE_TERMS}")
file(WRITE ${PRELVIK_PACKAGE_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: prelvik

Files: *
Copyright: 2026 the prelvik developers
License: Expat

License: Expat
${PRELVIK_LICENSE_TERMS}
")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PRELVIK_PACKAGE_DIR}/changelog @ONLY)

# Debian wants the changelog and manual pages compressed with gzip -9,
# without a time stamp; each page goes where man looks for its language.
if(PRELVIK_GZIP)
  add_custom_command(OUTPUT ${PRELVIK_PACKAGE_DIR}/changelog.gz
                     COMMAND ${PRELVIK_GZIP} -9nc ${PRELVIK_PACKAGE_DIR}/changelog > ${PRELVIK_PACKAGE_DIR}/changelog.gz
                     DEPENDS ${PRELVIK_PACKAGE_DIR}/changelog VERBATIM)
  set(PRELVIK_PACKAGE_FILES ${PRELVIK_PACKAGE_DIR}/changelog.gz)
  foreach(lang IN LISTS PRELVIK_MANUAL_LANGUAGES)
    set(page ${PRELVIK_PACKAGE_DIR}/${PRELVIK_MANUAL_PLACE_${lang}}/prelvik.1.gz)
    add_custom_command(OUTPUT ${page}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PRELVIK_PACKAGE_DIR}/${PRELVIK_MANUAL_PLACE_${lang}}
                       COMMAND ${PRELVIK_GZIP} -9nc ${PRELVIK_MANUAL_PAGE_${lang}} > ${page}
                       DEPENDS ${PRELVIK_MANUAL_PAGE_${lang}} VERBATIM)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/${PRELVIK_MANUAL_PLACE_${lang}})
    list(APPEND PRELVIK_PACKAGE_FILES ${page})
  endforeach()
  list(APPEND PRELVIK_DOCUMENTS ${PRELVIK_PACKAGE_FILES})
  install(FILES ${PRELVIK_PACKAGE_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  foreach(lang IN LISTS PRELVIK_MANUAL_LANGUAGES)
    install(FILES ${PRELVIK_MANUAL_PAGE_${lang}} DESTINATION ${CMAKE_INSTALL_MANDIR}/${PRELVIK_MANUAL_PLACE_${lang}})
  endforeach()
  install(FILES ${PRELVIK_PACKAGE_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${PRELVIK_PACKAGE_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The program loads the archive library itself, where dpkg-shlibdeps does
# not see it: the package depends on it as the library's own shlibs file
# says, and on what dpkg-shlibdeps finds besides.
if(PRELVIK_LIBARCHIVE_SONAME)
  set(PRELVIK_ARCHIVE_DEPENDS libarchive13)
  get_filename_component(PRELVIK_LIBARCHIVE_DIR "${LibArchive_LIBRARY}" DIRECTORY)
  find_program(PRELVIK_DPKG_QUERY dpkg-query)
  if(PRELVIK_DPKG_QUERY)
    execute_process(COMMAND ${PRELVIK_DPKG_QUERY} -S "${PRELVIK_LIBARCHIVE_DIR}/${PRELVIK_LIBARCHIVE_SONAME}"
                    OUTPUT_VARIABLE PRELVIK_ARCHIVE_OWNER ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE ":.*$" "" PRELVIK_ARCHIVE_PACKAGE "${PRELVIK_ARCHIVE_OWNER}")
    string(REGEX REPLACE "^[^:]*:([^:]*):.*$" "\\1" PRELVIK_ARCHIVE_ARCH "${PRELVIK_ARCHIVE_OWNER}")
    if(PRELVIK_ARCHIVE_PACKAGE)
      execute_process(COMMAND ${PRELVIK_DPKG_QUERY} --control-path "${PRELVIK_ARCHIVE_PACKAGE}:${PRELVIK_ARCHIVE_ARCH}" shlibs
                      OUTPUT_VARIABLE PRELVIK_ARCHIVE_SHLIBS_FILE ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(PRELVIK_ARCHIVE_SHLIBS_FILE AND EXISTS "${PRELVIK_ARCHIVE_SHLIBS_FILE}")
        string(REGEX REPLACE "^(.*)\\.so\\.([0-9]+)$" "\\1 \\2 " PRELVIK_ARCHIVE_SHLIBS_KEY "${PRELVIK_LIBARCHIVE_SONAME}")
        file(STRINGS "${PRELVIK_ARCHIVE_SHLIBS_FILE}" PRELVIK_ARCHIVE_SHLIBS REGEX "^${PRELVIK_ARCHIVE_SHLIBS_KEY}")
        if(PRELVIK_ARCHIVE_SHLIBS)
          list(GET PRELVIK_ARCHIVE_SHLIBS 0 PRELVIK_ARCHIVE_SHLIBS)
          string(LENGTH "${PRELVIK_ARCHIVE_SHLIBS_KEY}" PRELVIK_ARCHIVE_SHLIBS_KEY_LENGTH)
          string(SUBSTRING "${PRELVIK_ARCHIVE_SHLIBS}" ${PRELVIK_ARCHIVE_SHLIBS_KEY_LENGTH} -1 PRELVIK_ARCHIVE_DEPENDS)
        else()
          set(PRELVIK_ARCHIVE_DEPENDS "${PRELVIK_ARCHIVE_PACKAGE}")
        endif()
      endif()
    endif()
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${PRELVIK_ARCHIVE_DEPENDS}")
endif()
# zlib too is loaded by the program itself (inflateGetHeader came with 1.2.2).
if(PRELVIK_ZLIB_SONAME)
  if(CPACK_DEBIAN_PACKAGE_DEPENDS)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ")
  endif()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "zlib1g (>= 1:1.2.2)")
endif()
