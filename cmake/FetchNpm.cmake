# Run as a script (cmake -P): fetches the npm package SPEC (name@version) with `npm pack` into
# the folder of OUT and checks it against SHA256 before it is renamed to OUT, so a build only
# ever reads a tarball whose bytes are the pinned ones. Nothing of the package is run.
get_filename_component(dir ${OUT} DIRECTORY)
set(tmp ${dir}/npm-fetch)
file(REMOVE_RECURSE ${tmp})
file(MAKE_DIRECTORY ${tmp})
find_program(NPM npm REQUIRED)
execute_process(COMMAND ${NPM} pack ${SPEC} --silent --pack-destination ${tmp}
  WORKING_DIRECTORY ${tmp} RESULT_VARIABLE rc OUTPUT_VARIABLE name ERROR_VARIABLE err
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm could not fetch ${SPEC}: ${err}")
endif()
file(GLOB got ${tmp}/*.tgz)
list(LENGTH got n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "npm pack of ${SPEC} left ${n} tarballs")
endif()
file(SHA256 ${got} sum)
if(NOT sum STREQUAL SHA256)
  message(FATAL_ERROR "${SPEC} does not have the pinned contents (sha256 ${sum}, expected ${SHA256})")
endif()
file(RENAME ${got} ${OUT})
file(REMOVE_RECURSE ${tmp})
