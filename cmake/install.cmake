# `cmake --install`: the host, the platform tool, the component headers, the sample component's
# sources, and the package configuration through which a component project finds the headers:
#
#   find_package(extrun REQUIRED)
#   target_link_libraries(my_component PRIVATE extrun::component)
#
# Included at the end of the top-level CMakeLists.txt, when every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(EXTRUN_PACKAGE_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/extrun)
set(EXTRUN_PACKAGE_BUILD_DIR ${PROJECT_BINARY_DIR}/package)

install(TARGETS extrun RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET extrun-platform)
  install(TARGETS extrun-platform RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/component/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/component
  FILES_MATCHING PATTERN "*.h")

# The installed face of extrun_component_headers: the same headers, from the install prefix.
add_library(extrun_component_package INTERFACE)
set_target_properties(extrun_component_package PROPERTIES EXPORT_NAME component)
target_include_directories(extrun_component_package INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(extrun_component_package INTERFACE cxx_std_11)
install(TARGETS extrun_component_package EXPORT extrunTargets)
install(EXPORT extrunTargets NAMESPACE extrun:: DESTINATION ${EXTRUN_PACKAGE_DESTINATION})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/extrunConfig.cmake.in
  ${EXTRUN_PACKAGE_BUILD_DIR}/extrunConfig.cmake
  INSTALL_DESTINATION ${EXTRUN_PACKAGE_DESTINATION}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR)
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
