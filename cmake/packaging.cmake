# The manual pages and the Debian packages (cpack -G DEB in the build
# directory): pixlore (the program), libpixlore1 (the shared library) and
# libpixlore-dev (what building against it takes).

# pixlore(1) is pixlor(1) under the program's second name: a symbolic link
# beside it in the build directory and in the installed tree, as for the
# program itself.
set(PIXLORE_MAN_BUILD_DIR ${PROJECT_BINARY_DIR}/man)
configure_file(${PROJECT_SOURCE_DIR}/man/pixlor.1 ${PIXLORE_MAN_BUILD_DIR}/pixlor.1 COPYONLY)
file(CREATE_LINK pixlor.1 ${PIXLORE_MAN_BUILD_DIR}/pixlore.1 SYMBOLIC)
install(FILES ${PIXLORE_MAN_BUILD_DIR}/pixlor.1 ${PIXLORE_MAN_BUILD_DIR}/pixlore.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/man/pixlore.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
        COMPONENT development)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixlore)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "pixlore maintainers")
set(CPACK_PACKAGE_CONTACT "pixlore maintainers <maintainers@pixlore.example.org>")
set(CPACK_STRIP_FILES ON)

# One package per component, each named as Debian names them.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program library development)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME pixlore)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libpixlore${PIXLORE_SOVERSION})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libpixlore-dev)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)

# The first line of each is the package's synopsis; one line of its long
# description per line after it. CPack would put the project's description
# before each as a second synopsis, unless the summary is CPack's own
# default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
string(JOIN "\n" CPACK_DEBIAN_PROGRAM_DESCRIPTION
  "GIF block structure checker"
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
string(JOIN "\n" CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "GIF checking library"
  "libpixlore checks GIF files as viewers read them, from bytes in memory"
  "or through a read callback: each finding with its id, severity and byte"
  "offset, a summary and a status for the file, and the file's JSON line as"
  "pixlor -j writes it. It keeps no global state and is safe on many"
  "threads at once."
  "."
  "This package holds the shared library.")
string(JOIN "\n" CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "GIF checking library (development files)"
  "libpixlore checks GIF files as viewers read them, from bytes in memory"
  "or through a read callback: each finding with its id, severity and byte"
  "offset, a summary and a status for the file, and the file's JSON line as"
  "pixlor -j writes it."
  "."
  "This package holds the header, the static library, the pkg-config file,"
  "the CMake package and the manual page.")

# python3-pixlore, the Python module, when it is built: for the Python 3
# version it was built for, whose extension suffix its file name carries.
if(PIXLORE_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-pixlore)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(python_version ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
  math(EXPR python_next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${python_version}~), python3 (<< ${Python3_VERSION_MAJOR}.${python_next_minor})")
  string(JOIN "\n" CPACK_DEBIAN_PYTHON_DESCRIPTION
    "GIF checking library (Python 3 module)"
    "The pixlore module checks GIF files as viewers read them: pixlore.check"
    "takes a path, bytes in memory or a binary file object and returns the"
    "file's verdict, blocks and findings as a dict, equal to the JSON line"
    "pixlor -j prints; pixlore.check_many checks many files on several"
    "threads at once. Both are pure functions, for mapping over a collection"
    "with a task engine such as Dask."
    "."
    "This package holds the module for Python 3.")
endif()

# The package installs under /usr, the DEB generator's own prefix.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The packages' own revision: that of packaging/changelog.Debian's first
# entry, read from it, whose version must be the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.Debian first_entry LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/changelog.Debian)
if(NOT first_entry MATCHES "^pixlore \\(${PROJECT_VERSION}-([0-9]+)\\)")
  message(FATAL_ERROR "packaging/changelog.Debian's first entry is no revision of ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_1})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from dpkg-shlibdeps: the C library alone for the
# program, which links the C++ runtime and the library in; the C++ runtime
# too for the shared library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pixlor --frames loads libspng when it runs (dlopen), which dpkg-shlibdeps
# cannot see; the other modes need nothing of it.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "libspng0")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libpixlore${PIXLORE_SOVERSION} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
# The shared library's shlibs and symbols files, and the ldconfig trigger,
# which replaces the maintainer scripts CPack writes (taken out once the
# package is built: drop_library_scripts.cmake).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/symbols ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Manual pages go into the packages compressed, as Debian installs them;
# the copyright file, the changelog and the lintian overrides are each
# package's own.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_man_pages.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/debian_doc_files.cmake)
set(CPACK_PIXLORE_MAN_DIRS ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_MANDIR}/man3)
set(CPACK_PIXLORE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/drop_library_scripts.cmake)
set(CPACK_PIXLORE_LIBRARY_PACKAGE ${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME})

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
