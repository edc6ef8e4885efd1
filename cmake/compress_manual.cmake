# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files staged for a package,
# before they are packed: compresses the manual page as Debian's policy has
# it (gzip -9n, so that the package is the same from build to build) and
# leaves it as vorrand.1.gz, where man finds it.
foreach(staged IN LISTS CPACK_TEMPORARY_INSTALL_DIRECTORY)
  file(GLOB_RECURSE pages "${staged}/*/share/man/man1/vorrand.1")
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not compress ${page}")
    endif()
  endforeach()
endforeach()
