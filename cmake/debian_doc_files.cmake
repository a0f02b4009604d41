# Run by cpack after the install into its staging directory: adds the files
# only the Debian packages carry, to each package. The licence becomes the
# copyright file, the changelog goes in compressed with gzip -9n, and the
# package's lintian overrides go where lintian looks for them.

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(usr "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  set(doc_dir "${usr}/share/doc/${package}")
  set(overrides_dir "${usr}/share/lintian/overrides")
  file(MAKE_DIRECTORY "${doc_dir}" "${overrides_dir}")

  file(COPY_FILE "${CPACK_PIXLORE_SOURCE_DIR}/LICENSE" "${doc_dir}/copyright")
  execute_process(COMMAND gzip -9nc "${CPACK_PIXLORE_SOURCE_DIR}/packaging/changelog.Debian"
                  OUTPUT_FILE "${doc_dir}/changelog.Debian.gz" COMMAND_ERROR_IS_FATAL ANY)
  file(COPY_FILE "${CPACK_PIXLORE_SOURCE_DIR}/packaging/${package}.lintian-overrides"
       "${overrides_dir}/${package}")
  file(CHMOD "${doc_dir}/copyright" "${doc_dir}/changelog.Debian.gz" "${overrides_dir}/${package}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
