# What is shipped on macOS:
#
#   hvdrive2.app/config.xml, custom.xml          the daemon's working directory is the bundle itself
#   hvdrive2.app/Contents/MacOS/hvdrive2
#   hvdrive2.app/Contents/Frameworks/            libfuse, found relative to the executable
#   hvdrive2.app/Contents/PlugIns/Sidemark.appex
#
# The bundles are put together from copies, so that the plain hvdrive2 still runs from any folder, as the tests need.

set(HV_SIGNING_IDENTITY "-" CACHE STRING "The identity that signs the Finder extension; '-' signs ad hoc")

enable_language(OBJCXX)

set(extension_options -fapplication-extension -mmacosx-version-min=10.13)
target_compile_options(hv_extension PRIVATE ${extension_options})

add_executable(Sidemark extension/Sidemark.mm)
set_target_properties(Sidemark PROPERTIES OBJCXX_STANDARD 20)
target_compile_options(Sidemark PRIVATE ${extension_options} -fobjc-arc)
target_link_options(Sidemark PRIVATE ${extension_options} -fobjc-arc "LINKER:-e,_NSExtensionMain")
target_link_libraries(Sidemark PRIVATE hv_extension "-framework AppKit" "-framework FinderSync" "-framework Foundation")

set(app ${PROJECT_BINARY_DIR}/hvdrive2.app)
set(appex ${PROJECT_BINARY_DIR}/Sidemark.appex)

# The sandbox entitlements are part of the signature; macOS does not load the extension without them.
add_custom_target(extension_bundle ALL
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${appex}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Sidemark> ${appex}/Contents/MacOS/Sidemark
    COMMAND ${CMAKE_COMMAND} -E copy Info.plist ${appex}/Contents/Info.plist
    COMMAND ${CMAKE_COMMAND} -E copy_directory images ${appex}/Contents/Resources
    COMMAND codesign --force --sign ${HV_SIGNING_IDENTITY} --entitlements Sidemark.entitlements ${appex}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/extension
    VERBATIM)

# The name by which the executable asks for libfuse is the last line that otool prints.
file(REAL_PATH ${pkgcfg_lib_FUSE_fuse} libfuse)
execute_process(COMMAND otool -D ${libfuse} OUTPUT_VARIABLE libfuse_names OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "[^\n]+$" libfuse_install_name "${libfuse_names}")

add_custom_target(daemon_bundle ALL
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${app}/Contents
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:hvdrive2> ${app}/Contents/MacOS/hvdrive2
    COMMAND ${CMAKE_COMMAND} -E copy Info.plist ${app}/Contents/Info.plist
    COMMAND ${CMAKE_COMMAND} -E copy config.xml custom.xml ${app}
    COMMAND ${CMAKE_COMMAND} -E copy ${libfuse} ${app}/Contents/Frameworks/libfuse.2.dylib
    COMMAND install_name_tool -change ${libfuse_install_name} @executable_path/../Frameworks/libfuse.2.dylib
            ${app}/Contents/MacOS/hvdrive2
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${appex} ${app}/Contents/PlugIns/Sidemark.appex
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/bundle
    VERBATIM)
add_dependencies(daemon_bundle extension_bundle)
