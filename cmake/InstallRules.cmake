# cmake --install: the licence into DOCDIR; fxhost and the module it loads
# together into LIBDIR/corvandelworks (fxhost finds the module beside itself,
# through /proc/self/exe, which a symbolic link does not change), and
# BINDIR/fxhost a relative link to it, so a DESTDIR staging tree or a moved
# prefix keeps working.
include(GNUInstallDirs)

set(CORVANDEL_INSTALL_TOOLDIR "${CMAKE_INSTALL_LIBDIR}/corvandelworks" CACHE PATH
    "Where fxhost and the module it loads are installed (relative: below the prefix)")
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(TARGETS fxhost RUNTIME DESTINATION ${CORVANDEL_INSTALL_TOOLDIR})
install(TARGETS CommonCorvandelworks LIBRARY DESTINATION ${CORVANDEL_INSTALL_TOOLDIR})

if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CORVANDEL_INSTALL_TOOLDIR}")
  message(FATAL_ERROR "CMAKE_INSTALL_BINDIR and CORVANDEL_INSTALL_TOOLDIR must lie below the prefix")
endif()
file(RELATIVE_PATH corvandel_fxhost_link "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${CORVANDEL_INSTALL_TOOLDIR}/fxhost")
# The manifest lists files without DESTDIR, as install() does.
install(CODE "
  set(listed \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/fxhost\")
  set(link \"\$ENV{DESTDIR}\${listed}\")
  message(STATUS \"Installing: \${link} -> ${corvandel_fxhost_link}\")
  get_filename_component(folder \"\${link}\" DIRECTORY)
  file(MAKE_DIRECTORY \"\${folder}\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK \"${corvandel_fxhost_link}\" \"\${link}\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${listed}\")
")

# cmake --build BUILD --target uninstall: removes what the last install of this
# build tree wrote (install_manifest.txt), below the same DESTDIR as that install.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing the files of the last install")
