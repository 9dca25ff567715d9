# The manual pages, one a language, each made from its template
# doc/LANG/prelvik.1.in and the catalogue po/LANG.po (doc/make-page): a
# message is quoted from the catalogue the program speaks from, never
# written in a page. English is man's own page (man1), every other
# language's goes where man looks for a reader of it (LANG/man1).
find_program(PRELVIK_SH sh REQUIRED)
set(PRELVIK_MANUAL_DIR ${CMAKE_BINARY_DIR}/man)
file(GLOB PRELVIK_MANUAL_TEMPLATES RELATIVE ${PROJECT_SOURCE_DIR}/doc CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*/prelvik.1.in)
set(PRELVIK_MANUAL_LANGUAGES "")
set(PRELVIK_MANUAL_PAGES "")
foreach(template IN LISTS PRELVIK_MANUAL_TEMPLATES)
  get_filename_component(lang ${template} DIRECTORY)
  if(lang STREQUAL "en")
    set(place man1)
  else()
    set(place ${lang}/man1)
  endif()
  set(page ${PRELVIK_MANUAL_DIR}/${place}/prelvik.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PRELVIK_MANUAL_DIR}/${place}
    COMMAND ${PRELVIK_SH} ${PROJECT_SOURCE_DIR}/doc/make-page ${PROJECT_SOURCE_DIR}/doc/${template}
            ${PROJECT_SOURCE_DIR}/po/${lang}.po ${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/make-page ${PROJECT_SOURCE_DIR}/doc/${template} ${PROJECT_SOURCE_DIR}/po/${lang}.po
    COMMENT "The manual page (${lang})" VERBATIM)
  list(APPEND PRELVIK_MANUAL_LANGUAGES ${lang})
  set(PRELVIK_MANUAL_PAGE_${lang} ${page})
  set(PRELVIK_MANUAL_PLACE_${lang} ${place})
  list(APPEND PRELVIK_MANUAL_PAGES ${page})
endforeach()
# What is made of the pages (compressed, as HTML) is made by the same
# target, prelvik-documents: a page made by two targets at once would be
# written by both.
set(PRELVIK_DOCUMENTS ${PRELVIK_MANUAL_PAGES})
