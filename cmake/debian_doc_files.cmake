# Run by cpack after the install into its staging directory: adds the files
# only the Debian package carries. The licence becomes the copyright file,
# the package's changelog goes in compressed with gzip -9n, and the lintian
# overrides go where lintian looks for them.

set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc_dir "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
set(overrides_dir "${usr}/share/lintian/overrides")
file(MAKE_DIRECTORY "${doc_dir}" "${overrides_dir}")

file(COPY_FILE "${CPACK_PIXLORE_SOURCE_DIR}/LICENSE" "${doc_dir}/copyright")
execute_process(COMMAND gzip -9nc "${CPACK_PIXLORE_SOURCE_DIR}/packaging/changelog.Debian"
                OUTPUT_FILE "${doc_dir}/changelog.Debian.gz" COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${CPACK_PIXLORE_SOURCE_DIR}/packaging/lintian-overrides"
     "${overrides_dir}/${CPACK_PACKAGE_NAME}")
file(CHMOD "${doc_dir}/copyright" "${doc_dir}/changelog.Debian.gz"
     "${overrides_dir}/${CPACK_PACKAGE_NAME}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
