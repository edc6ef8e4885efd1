# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files staged for a package,
# before they are packed: compresses the manual page and the changelog as
# Debian's policy has it (gzip -9n, so that the package is the same from
# build to build), leaving vorrand.1.gz where man finds it and changelog.gz
# beside the copyright file. A plain install keeps both as written.
foreach(staged IN LISTS CPACK_TEMPORARY_INSTALL_DIRECTORY)
  file(GLOB_RECURSE docs "${staged}/*/share/man/man1/vorrand.1" "${staged}/*/share/doc/vorrand/changelog")
  foreach(doc IN LISTS docs)
    execute_process(COMMAND gzip -9nf "${doc}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not compress ${doc}")
    endif()
  endforeach()
endforeach()
