# `cmake --install`: the host, the platform tool, the component headers, the platform library
# and its headers, the sources of the sample component and of the platform examples, and the
# package configuration through which a component or platform project finds them:
#
#   find_package(extrun REQUIRED)
#   target_link_libraries(my_component PRIVATE extrun::component)
#   target_link_libraries(my_platform PRIVATE extrun::platform)
#
# Included at the end of the top-level CMakeLists.txt, when every target exists.
#
# Every header goes under one include root of the project's own, include/extrun, so that nothing
# lands at a generic name such as /usr/include/component; the targets set that root, and
# "component/component.h" and "peer/session.h" are included as in the tree.
#
# Every file belongs to one of three components, which cmake/package.cmake makes the Debian
# packages: "runtime" (package extrun: the programs, their manual pages, the completion, the
# documentation, the built sample component), "component" (package extrun-component-dev: the
# component headers, the CMake package and the sample's sources, for component authors) and
# "platform" (package extrun-platform-dev: the platform library, its headers and the platform
# examples, for platform developers). A rule without COMPONENT lands in "component".
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME component)
set(EXTRUN_INCLUDE_ROOT ${CMAKE_INSTALL_INCLUDEDIR}/extrun)

set(EXTRUN_PACKAGE_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/extrun)
set(EXTRUN_PACKAGE_BUILD_DIR ${PROJECT_BINARY_DIR}/package)

install(TARGETS extrun extrun-platform RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/extrun-platform
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT runtime)
if(EXTRUN_MANUAL_PAGES)
  install(FILES ${EXTRUN_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endif()

# Each package's documentation directory holds its copyright file and the changelog.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT runtime)
foreach(package_component extrun:runtime extrun-component-dev:component
    extrun-platform-dev:platform)
  string(REPLACE ":" ";" package_component ${package_component})
  list(GET package_component 0 package)
  list(GET package_component 1 component)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  if(EXTRUN_DEBIAN_CHANGELOG)
    install(FILES ${EXTRUN_DEBIAN_CHANGELOG}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/component/
  DESTINATION ${EXTRUN_INCLUDE_ROOT}/component
  FILES_MATCHING PATTERN "*.h")

# The built sample component, for a platform developer's first session: a library to talk to.
if(TARGET extrun_sample_component)
  install(TARGETS extrun_sample_component
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/extrun/examples COMPONENT runtime)
endif()

# The installed face of extrun_component_headers: the same headers, from the install prefix.
add_library(extrun_component_package INTERFACE)
set_target_properties(extrun_component_package PROPERTIES EXPORT_NAME component)
target_include_directories(extrun_component_package INTERFACE
  $<INSTALL_INTERFACE:${EXTRUN_INCLUDE_ROOT}>)
target_compile_features(extrun_component_package INTERFACE cxx_std_11)
install(TARGETS extrun_component_package EXPORT extrunTargets)

# The platform library: one static archive (platform/peer/CMakeLists.txt) with the peer and the
# layers below it, so that nothing of the host's inner layers is installed and no shared library
# needs a package and an ABI of its own. Its headers keep their include paths ("peer/session.h",
# and "values/message.h", "orb/io/unique_fd.h", "wire/message_types.h" that the peer's headers
# include) under the same include root.
set(EXTRUN_PLATFORM_INCLUDEDIR ${EXTRUN_INCLUDE_ROOT})
install(FILES
    ${PROJECT_SOURCE_DIR}/platform/peer/chunks.h
    ${PROJECT_SOURCE_DIR}/platform/peer/connection.h
    ${PROJECT_SOURCE_DIR}/platform/peer/host_process.h
    ${PROJECT_SOURCE_DIR}/platform/peer/listener.h
    ${PROJECT_SOURCE_DIR}/platform/peer/platform.h
    ${PROJECT_SOURCE_DIR}/platform/peer/protocol.h
    ${PROJECT_SOURCE_DIR}/platform/peer/session.h
    ${PROJECT_SOURCE_DIR}/platform/peer/socket_address.h
    ${PROJECT_SOURCE_DIR}/platform/peer/timeouts.h
    ${PROJECT_SOURCE_DIR}/platform/peer/unique_id.h
  DESTINATION ${EXTRUN_PLATFORM_INCLUDEDIR}/peer COMPONENT platform)
install(FILES
    ${PROJECT_SOURCE_DIR}/src/values/lib_exception.h
    ${PROJECT_SOURCE_DIR}/src/values/message.h
  DESTINATION ${EXTRUN_PLATFORM_INCLUDEDIR}/values COMPONENT platform)
install(FILES ${PROJECT_SOURCE_DIR}/src/orb/io/unique_fd.h
  DESTINATION ${EXTRUN_PLATFORM_INCLUDEDIR}/orb/io COMPONENT platform)
install(FILES ${PROJECT_SOURCE_DIR}/src/wire/message_types.h
  DESTINATION ${EXTRUN_PLATFORM_INCLUDEDIR}/wire COMPONENT platform)
target_include_directories(extrun_platform INTERFACE
  $<INSTALL_INTERFACE:${EXTRUN_PLATFORM_INCLUDEDIR}>)
install(TARGETS extrun_platform EXPORT extrunPlatformTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT platform)
# The archive is installed without its debugging information (29 MB of it), as Debian's policy
# asks of static libraries; a Debug build keeps it. Programs and the sample component are
# stripped by the packaging, which keeps their debugging information in extrun-dbgsym.
if(CMAKE_STRIP AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  install(CODE "
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:extrun_platform>\"
      COMMAND_ERROR_IS_FATAL ANY)" COMPONENT platform)
endif()
install(EXPORT extrunPlatformTargets NAMESPACE extrun:: DESTINATION ${EXTRUN_PACKAGE_DESTINATION}
  COMPONENT platform)
install(EXPORT extrunTargets NAMESPACE extrun:: DESTINATION ${EXTRUN_PACKAGE_DESTINATION})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/extrunConfig.cmake.in
  ${EXTRUN_PACKAGE_BUILD_DIR}/extrunConfig.cmake
  INSTALL_DESTINATION ${EXTRUN_PACKAGE_DESTINATION}
  PATH_VARS EXTRUN_INCLUDE_ROOT CMAKE_INSTALL_BINDIR)
# The headers fix a 64-bit layout, so the default check that the consumer's pointer size
# matches stays on.
write_basic_package_version_file(${EXTRUN_PACKAGE_BUILD_DIR}/extrunConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${EXTRUN_PACKAGE_BUILD_DIR}/extrunConfig.cmake
    ${EXTRUN_PACKAGE_BUILD_DIR}/extrunConfigVersion.cmake
  DESTINATION ${EXTRUN_PACKAGE_DESTINATION})

# The sources only: an author who built the sample in place leaves a build directory there.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/sample_component/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/extrun/examples/sample_component
  PATTERN "build*" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/platform/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/extrun/examples/platform
  COMPONENT platform
  PATTERN "build*" EXCLUDE)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
