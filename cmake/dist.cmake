# The source archive of `cmake --build BUILD_DIR --target dist`: exactly the
# files that git tracks, as committed. It is written under a temporary name
# and renamed, so that a failure leaves an earlier archive as it was.
#     cmake -DGIT=... -DSOURCE_DIR=... -DARCHIVE=... -DPREFIX=... -P dist.cmake
if(NOT GIT)
  message(FATAL_ERROR "dist makes the source archive with git, which was not found")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --verify --quiet HEAD
                RESULT_VARIABLE no_checkout OUTPUT_QUIET ERROR_VARIABLE why)
if(no_checkout)
  string(STRIP "${why}" why)
  message(FATAL_ERROR "dist makes the source archive from a git checkout with a commit, "
                      "and ${SOURCE_DIR} is none (git: ${why})")
endif()
set(partial ${ARCHIVE}.partial)
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} archive --format=tar.gz --prefix=${PREFIX}/
                        --output=${partial} HEAD
                RESULT_VARIABLE failed ERROR_VARIABLE why)
if(failed)
  file(REMOVE ${partial})
  message(FATAL_ERROR "dist: git archive failed: ${why}")
endif()
file(RENAME ${partial} ${ARCHIVE})
