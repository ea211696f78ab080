# Installs the browser test's npm packages into TARGET from the lock file in
# SOURCE with `npm ci` (from npm's cache when it holds them), and again only
# when the lock file changed since the last install. Fails, saying what to
# install, when node or npm is missing.
find_program(NODE node)
find_program(NPM npm)
if(NOT NODE OR NOT NPM)
  message(FATAL_ERROR "The browser tests need Node.js and npm: install them with "
    "`apt-get install nodejs npm` (scripts/deps.sh does, as root)")
endif()

file(MAKE_DIRECTORY ${TARGET})
file(SHA256 ${SOURCE}/package-lock.json lock_hash)
set(stamp ${TARGET}/node_modules/.quorl-lock-sha256)
if(EXISTS ${stamp})
  file(READ ${stamp} installed_hash)
  if(installed_hash STREQUAL lock_hash)
    message(STATUS "npm packages up to date in ${TARGET}")
    return()
  endif()
endif()

configure_file(${SOURCE}/package.json ${TARGET}/package.json COPYONLY)
configure_file(${SOURCE}/package-lock.json ${TARGET}/package-lock.json COPYONLY)
execute_process(COMMAND ${NPM} ci --prefer-offline --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${TARGET} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci in ${TARGET} failed (${result}): the npm registry or npm's cache must hold "
    "the packages of tests/browser/package-lock.json")
endif()
file(WRITE ${stamp} ${lock_hash})
