# What the packages hold and how they are made: `cmake --build BUILD --target package`.
#   Linux:   a Debian package of the window, announce-send and announce-listen.
#   Windows: a portable zip and a per-user installer (NSIS) holding this build and, given its folder
#            as I686_BUILD_DIR, the i686 build too; the installer needs both. A per-machine MSI for
#            each build. Signed when given a certificate (ANNOUNCER_SIGN_CERT).
# The packages land in ANNOUNCER_DIST_DIR, beside a SHA256SUMS file over every package there.
# Two builds of one commit give the same bytes: every date comes from SOURCE_DATE_EPOCH, which
# defaults to the time of the commit built.

set(ANNOUNCER_DIST_DIR ${PROJECT_BINARY_DIR}/dist CACHE PATH "Where the packages are put")
set(ANNOUNCER_MAINTAINER "Halvane Announcer maintainers <maintainers@users.noreply.c-seed-ae1cee74.example>"
    CACHE STRING "The packages' maintainer, with an address")
set(ANNOUNCER_WEBSITE "https://halvane-announcer.example" CACHE STRING
    "The project's web site, where the software centres find the screenshot")

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_date_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_failed ERROR_QUIET)
  if(git_failed OR NOT source_date_epoch)
    # Not a checkout: the date of the version, then, as the sources were unpacked.
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt source_date_epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${source_date_epoch})  # string(TIMESTAMP) below takes it from there
  # A new commit configures again, for its own time.
  if(EXISTS ${PROJECT_SOURCE_DIR}/.git/logs/HEAD)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/.git/logs/HEAD)
  endif()
endif()
set(CPACK_SOURCE_DATE_EPOCH ${source_date_epoch})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-options.cmake)

set(CPACK_ANNOUNCER_DIST_DIR ${ANNOUNCER_DIST_DIR})
set(ANNOUNCER_GPG_KEY "" CACHE STRING "A GPG key that signs SHA256SUMS (a detached SHA256SUMS.asc beside it)")
set(CPACK_ANNOUNCER_GPG_KEY ${ANNOUNCER_GPG_KEY})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/collect-packages.cmake)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR quorvel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send short text announcements to an announcement service")
set(CPACK_STRIP_FILES ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(packaged ${PROJECT_BINARY_DIR}/packaged)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(arch_folder x86_64)
  else()
    set(arch_folder i686)
  endif()
  configure_file(${packaging}/README.txt.in ${packaged}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS HalvaneAnnouncer announce-send announce-listen RUNTIME DESTINATION "Halvane Announcer/${arch_folder}")
  install(FILES ${packaged}/README.txt DESTINATION "Halvane Announcer")

  set(I686_BUILD_DIR "" CACHE PATH "The i686 build folder, whose programs the x86_64 build's packages carry too")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME HalvaneAnnouncer-${PROJECT_VERSION}-portable)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};HalvaneAnnouncer;ALL;/")
  if(I686_BUILD_DIR AND arch_folder STREQUAL x86_64)
    list(PREPEND CPACK_INSTALL_CMAKE_PROJECTS "${I686_BUILD_DIR};HalvaneAnnouncer;ALL;/")
  endif()
  # The installer is made from the same staged programs as the zip.
  find_program(MAKENSIS makensis)
  set(CPACK_ANNOUNCER_MAKENSIS ${MAKENSIS})
  set(CPACK_ANNOUNCER_NSIS_SCRIPT ${packaging}/HalvaneAnnouncer.nsi)
  set(CPACK_ANNOUNCER_INSTALLER HalvaneAnnouncer-${PROJECT_VERSION}-setup.exe)
  set(CPACK_ANNOUNCER_TEST_INSTALLER_DIR ${PROJECT_BINARY_DIR}/package-test)
  # The per-machine MSIs: wixl and msibuild (msitools), at the packages' one moment by faketime.
  find_program(WIXL wixl)
  find_program(MSIBUILD msibuild)
  find_program(FAKETIME faketime)
  set(CPACK_ANNOUNCER_WIXL ${WIXL})
  set(CPACK_ANNOUNCER_MSIBUILD ${MSIBUILD})
  set(CPACK_ANNOUNCER_FAKETIME ${FAKETIME})
  set(CPACK_ANNOUNCER_WXS ${packaging}/HalvaneAnnouncer.wxs)
  set(CPACK_ANNOUNCER_ICON ${PROJECT_SOURCE_DIR}/src/app/icons/main.ico)
  set(CPACK_ANNOUNCER_WEBSITE ${ANNOUNCER_WEBSITE})
  # Signing, when given a certificate: every program and installer (cmake/sign.cmake).
  set(ANNOUNCER_SIGN_CERT "" CACHE FILEPATH
      "A PKCS#12 file that signs the Windows programs and installers; its password in the environment, ANNOUNCER_SIGN_PASSWORD")
  set(ANNOUNCER_SIGN_TIMESTAMP "" CACHE STRING "A timestamp server's URL for the Windows signatures")
  set(CPACK_ANNOUNCER_SIGN_CERT ${ANNOUNCER_SIGN_CERT})
  set(CPACK_ANNOUNCER_SIGN_TIMESTAMP ${ANNOUNCER_SIGN_TIMESTAMP})
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/windows-installer.cmake)
  set(CPACK_ANNOUNCER_OWN_PACKAGES "HalvaneAnnouncer-*-portable.zip;HalvaneAnnouncer-*-setup.exe;HalvaneAnnouncer-*.msi")
  set(CPACK_ANNOUNCER_MSIS HalvaneAnnouncer-${PROJECT_VERSION}-x64.msi HalvaneAnnouncer-${PROJECT_VERSION}-x86.msi)
else()
  include(GNUInstallDirs)
  set(name halvane-announcer)
  set(app_id net.quorvel.HalvaneAnnouncer)
  string(TIMESTAMP release_date "%Y-%m-%d" UTC)
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)

  install(TARGETS halvane-announcer announce-send announce-listen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${packaging}/linux/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48)
    install(FILES ${PROJECT_SOURCE_DIR}/src/app/icons/${name}-${size}.png RENAME ${name}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  configure_file(${packaging}/linux/${app_id}.metainfo.xml.in ${packaged}/${app_id}.metainfo.xml @ONLY)
  install(FILES ${packaged}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  configure_file(${packaging}/linux/copyright.in ${packaged}/copyright @ONLY)
  install(FILES ${packaged}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name})

  # The changelog and the manual pages, compressed as Debian wants them: no name, no time, best.
  set(compressed)
  configure_file(${packaging}/linux/changelog.in ${packaged}/changelog.Debian @ONLY)
  list(APPEND compressed ${packaged}/changelog.Debian)
  foreach(program halvane-announcer announce-send announce-listen)
    configure_file(${packaging}/man/${program}.1.in ${packaged}/${program}.1 @ONLY)
    list(APPEND compressed ${packaged}/${program}.1)
  endforeach()
  set(compressed_outputs)
  foreach(file ${compressed})
    add_custom_command(OUTPUT ${file}.gz COMMAND gzip -9nkf ${file} DEPENDS ${file} VERBATIM)
    list(APPEND compressed_outputs ${file}.gz)
  endforeach()
  add_custom_target(packaged_docs ALL DEPENDS ${compressed_outputs})
  install(FILES ${packaged}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name})
  foreach(program halvane-announcer announce-send announce-listen)
    install(FILES ${packaged}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME ${name})
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ANNOUNCER_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ANNOUNCER_WEBSITE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
      "Halvane Announcer is a small window with which an operator at a venue sends"
      "short text announcements to a remote announcement service over TCP port 23."
      "It remembers the host, the PIN (in the keyring), the duration and its place"
      "on the screen."
      ""
      "The package also holds announce-send, which sends the same announcement from"
      "scripts to a whole venue at once, and announce-listen, a stand-in service"
      "that prints what it receives.")
  # Lintian's word on a tag that does not apply to this package, with the reason.
  install(FILES ${packaging}/linux/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${name})
  set(CPACK_ANNOUNCER_OWN_PACKAGES "${name}_*.deb")
endif()

include(CPack)
