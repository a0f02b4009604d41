# The manual pages and the Debian package (cpack -G DEB in the build
# directory).

# pixlore(1) is pixlor(1) under the program's second name: a symbolic link
# beside it in the build directory and in the installed tree, as for the
# program itself.
set(PIXLORE_MAN_BUILD_DIR ${PROJECT_BINARY_DIR}/man)
configure_file(${PROJECT_SOURCE_DIR}/man/pixlor.1 ${PIXLORE_MAN_BUILD_DIR}/pixlor.1 COPYONLY)
file(CREATE_LINK pixlor.1 ${PIXLORE_MAN_BUILD_DIR}/pixlore.1 SYMBOLIC)
install(FILES ${PIXLORE_MAN_BUILD_DIR}/pixlor.1 ${PIXLORE_MAN_BUILD_DIR}/pixlore.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixlore)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "pixlore maintainers")
set(CPACK_PACKAGE_CONTACT "pixlore maintainers <maintainers@pixlore.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GIF block structure checker")
# One line of the package's long description per line here.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "pixlor reads a GIF file once, from its first byte to its last, and prints"
  "a report of its block structure: version, logical screen, colour tables,"
  "every image and extension with its position and sizes, and the trailer."
  "Every departure from the format gets a line of its own. Check mode and"
  "JSON Lines give each fault an id, a severity and a byte offset, and an"
  "exit status that tells a file viewers show right from one they show"
  "wrong or that is cut short, so that whole trees of files can be checked"
  "by script. Check mode only walks each image's LZW codes to count the"
  "pixels they hold; frames mode (--frames) decodes them and writes each"
  "frame as the picture a browser shows, marks where a frame's data stop"
  "short, and puts them all on one page.")
set(CPACK_STRIP_FILES ON)

# The package installs under /usr, the DEB generator's own prefix.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's own revision: the version of packaging/changelog.Debian's
# first entry.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from dpkg-shlibdeps: the C library alone, as the C++
# runtime is linked in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# --frames loads libspng when it runs (dlopen), which dpkg-shlibdeps cannot
# see; the other modes need nothing of it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libspng0")
# Manual pages go into the package compressed, as Debian installs them; the
# copyright file, the changelog and the lintian overrides are the package's
# alone.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_man_pages.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/debian_doc_files.cmake)
set(CPACK_PIXLORE_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(CPACK_PIXLORE_SOURCE_DIR ${PROJECT_SOURCE_DIR})

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
