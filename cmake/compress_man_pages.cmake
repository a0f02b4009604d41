# Run by cpack after the install into its staging directory: compresses the
# manual pages with gzip -9n, as Debian packages carry them, and points
# each link to a page at the compressed page.

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  foreach(dir IN LISTS CPACK_PIXLORE_MAN_DIRS)
    set(man_dir
        "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}/${dir}")
    file(GLOB pages LIST_DIRECTORIES false "${man_dir}/*.[0-9]")
    foreach(page IN LISTS pages)
      if(IS_SYMLINK "${page}")
        file(READ_SYMLINK "${page}" target)
        file(REMOVE "${page}")
        file(CREATE_LINK "${target}.gz" "${page}.gz" SYMBOLIC)
      else()
        execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endforeach()
endforeach()
