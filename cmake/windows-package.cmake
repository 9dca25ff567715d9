# The Windows build handed out as one ZIP (cpack -G ZIP): prelvik.exe, the README, the manual as HTML, the licence.
if(NOT WIN32)
  return()
endif()
# Only what a Windows user opens goes in, side by side at the ZIP's top;
# the Unix layout of the other install rules stays out of it.
install(TARGETS prelvik RUNTIME DESTINATION . COMPONENT windows)
install(FILES README.md DESTINATION . COMPONENT windows)
file(GLOB PRELVIK_LICENCE LIST_DIRECTORIES false CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE* ${PROJECT_SOURCE_DIR}/LICENCE*
     ${PROJECT_SOURCE_DIR}/COPYING*)
if(PRELVIK_LICENCE)
  install(FILES ${PRELVIK_LICENCE} DESTINATION . COMPONENT windows)
endif()
install(FILES sample/sample.ndl sample/sample.pnt DESTINATION examples COMPONENT windows)
# Windows has no man: the manual pages go as HTML, which any browser
# shows, the English one as prelvik.html, the others as prelvik.LANG.html.
# Without mandoc the README, which the ZIP holds anyway, is what the help names.
find_program(PRELVIK_MANDOC mandoc)
if(PRELVIK_MANDOC)
  set(PRELVIK_HTML_FILES "")
  foreach(lang IN LISTS PRELVIK_MANUAL_LANGUAGES)
    set(html prelvik.${lang}.html)
    if(lang STREQUAL "en")
      set(html prelvik.html)
    endif()
    add_custom_command(OUTPUT ${html}
      COMMAND ${PRELVIK_MANDOC} -T html ${PRELVIK_MANUAL_PAGE_${lang}} > ${html}
      DEPENDS ${PRELVIK_MANUAL_PAGE_${lang}}
      COMMENT "The manual page (${lang}) as HTML")
    list(APPEND PRELVIK_HTML_FILES ${CMAKE_CURRENT_BINARY_DIR}/${html})
  endforeach()
  list(APPEND PRELVIK_DOCUMENTS ${PRELVIK_HTML_FILES})
  install(FILES ${PRELVIK_HTML_FILES} DESTINATION . COMPONENT windows)
  set(PRELVIK_MANUAL_FILE prelvik.html)
else()
  message(STATUS "mandoc not found (package mandoc): the Windows ZIP carries the README without the manual")
  set(PRELVIK_MANUAL_FILE README.md)
endif()
set_property(SOURCE src/run/process_windows.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             PRELVIK_MANUAL_FILE="${PRELVIK_MANUAL_FILE}")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};prelvik;windows;/")
set(CPACK_PACKAGE_FILE_NAME prelvik-${PROJECT_VERSION}-windows-x64)
