# `cpack -G DEB` in a build directory: the Debian packages extrun, extrun-component-dev and
# extrun-platform-dev from the install components of cmake/install.cmake, and extrun-dbgsym with
# the debugging information of the programs and the sample component. scripts/package.sh
# configures a build for it (prefix /usr, Debian's build flags), builds the packages and checks
# them.
set(CPACK_PACKAGE_NAME extrun)
set(CPACK_PACKAGE_VENDOR "The extrun authors")
set(CPACK_PACKAGE_CONTACT "extrun maintainers <maintainers@example.org>" CACHE STRING
  "Maintainer of the Debian packages")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The packages hold the files stripped. The debug package strips the programs and the sample
# component itself, once it has kept their debugging information (extrun-dbgsym, a .ddeb, found
# by their build ids); stripping them before (CPACK_STRIP_FILES) would leave it nothing to keep.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime component platform)
# The CMake package names the host of the same version; the platform library's targets come with
# that package configuration.
set(CPACK_COMPONENT_COMPONENT_DEPENDS runtime)
set(CPACK_COMPONENT_PLATFORM_DEPENDS component)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${EXTRUN_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE extrun)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the programs link, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME extrun)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
# The first line of a description is the package's synopsis.
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "stand-alone host process for native add-in components
extrun hosts native add-in component libraries for a platform process, which
starts it and drives it only by CBOR messages over local sockets: it loads a
component library, lists its classes, creates objects, each with a thread of
its own, describes them, calls their methods and reads and writes their
properties. A component that crashes takes only the host down.
.
extrun-platform plays the platform on the command line, for trying and
checking a component library.")

set(CPACK_DEBIAN_COMPONENT_PACKAGE_NAME extrun-component-dev)
set(CPACK_DEBIAN_COMPONENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_COMPONENT_DESCRIPTION
  "headers for writing native add-in components for extrun
The headers a native add-in component library for extrun compiles against
(C or C++11 and later), with helpers for texts and values, the CMake package
configuration (find_package(extrun), target extrun::component), and the
sources of a complete sample component to start a component of your own
from.")

set(CPACK_DEBIAN_PLATFORM_PACKAGE_NAME extrun-platform-dev)
set(CPACK_DEBIAN_PLATFORM_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_PLATFORM_DESCRIPTION
  "static library for platforms that drive extrun
The static platform library with its headers, for a platform process that
starts extrun and drives it over its local sockets (find_package(extrun
COMPONENTS platform), target extrun::platform), and platform examples in
C++ and Python.")
# The platform library's headers include nlohmann/json.hpp.
set(CPACK_DEBIAN_PLATFORM_PACKAGE_DEPENDS "nlohmann-json3-dev (>= 3.11)")

include(CPack)
