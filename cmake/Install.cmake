# What `cmake --install` puts where, and the packages CPack makes of it.
#
#   cmake --install build --prefix ~/.local      bin/, share/man/man6, share/doc/delve,
#                                                share/bash-completion/completions
#   cmake --workflow --preset deb                build-deb/delve_VERSION_ARCH.deb
#                                                (executables in /usr/games)
#   cmake --workflow --preset tgz                build/delve-VERSION-Linux.tar.gz
#   cmake --workflow --preset windows-zip        build-windows/delve-VERSION-win64.zip
include(GNUInstallDirs)

option(DELVE_DEBIAN "Install as a Debian package wants: compressed manual pages and changelog, a copyright file" OFF)

# Directories as 755 whatever the umask, so packages list them so.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # The Windows zip is one folder: the two .exe, the README and the licence.
  install(TARGETS delve delve-lab RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(TARGETS delve delve-lab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(_man_pages ${PROJECT_SOURCE_DIR}/man/delve.6 ${PROJECT_SOURCE_DIR}/man/delve-lab.6)
  install(FILES completion/delve-lab.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME delve-lab)
  if(DELVE_DEBIAN)
    # Debian wants manual pages, the changelog and documents over 4 kB
    # compressed with gzip -9n (no name, no time stamp, so the package is
    # reproducible), and the licence in its own copyright file.
    find_program(DELVE_GZIP gzip REQUIRED)
    set(_to_compress ${_man_pages} ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
      ${PROJECT_SOURCE_DIR}/README.md)
    set(_compressed "")
    foreach(source IN LISTS _to_compress)
      get_filename_component(name ${source} NAME)
      set(copy ${PROJECT_BINARY_DIR}/debian/${name})
      add_custom_command(OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND ${DELVE_GZIP} -9nf ${copy}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
      list(APPEND _compressed ${copy}.gz)
    endforeach()
    add_custom_target(delve_debian_files ALL DEPENDS ${_compressed})
    install(FILES ${PROJECT_BINARY_DIR}/debian/delve.6.gz ${PROJECT_BINARY_DIR}/debian/delve-lab.6.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz ${PROJECT_BINARY_DIR}/debian/README.md.gz
      packaging/debian/copyright
      DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endif()

# Packages.
set(CPACK_PACKAGE_NAME delve)
set(CPACK_PACKAGE_VENDOR "the delve authors")
set(CPACK_PACKAGE_CONTACT "the delve authors <delve@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dungeon game for a text console")
set(CPACK_PACKAGE_DESCRIPTION
  "You are @. Go down nine random floors of rooms and corridors, fight the
monsters A to Z, pick up potions, armour and food, watch your life and your
energy, and win by taking the stairs out of floor 25. Only the digit keys
move, laid out as on a numeric keypad.

The package also holds delve-lab: it plays a game with a chosen seed and
records it, plays recordings back, lays out and surveys the floors, and lets
bots play many games.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()

# The .deb: section games, the C library found by dpkg-shlibdeps (the C++
# runtime is linked in, see LeanLinking.cmake), the architecture from dpkg.
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
