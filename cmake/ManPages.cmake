# Manual pages go out gzip-compressed, without a name or time stamp in the
# header so that the same page always compresses to the same bytes.
include_guard(GLOBAL)
find_program(QX_GZIP gzip REQUIRED)

# Compresses PAGE (a section 1 page in the build tree) as part of TARGET,
# built by default, and installs the compressed page.
function(qx_install_man_page target page)
  add_custom_command(OUTPUT ${page}.gz COMMAND ${QX_GZIP} -9nkf ${page} DEPENDS ${page} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
