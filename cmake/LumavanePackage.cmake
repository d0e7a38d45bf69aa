# The Debian package (`cmake --build build --target package`, or `make package`):
# everything `cmake --install` installs, under /usr, with the binaries
# stripped. Its dependencies are found by dpkg-shlibdeps from the shared
# libraries the program and the libraries link, never listed by hand.

set(LUMAVANE_PACKAGE_MAINTAINER "Lumavane developers" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumavane)
set(CPACK_PACKAGE_VENDOR Lumavane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Send videos, music, pictures and apps to a smart TV")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMAVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The interface is Chinese: without a CJK font its texts are boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qttranslations5-l10n")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Lumavane drives a smart TV that runs the Lumavane TV service from the
computer, over the local network: it pushes videos, music, pictures and
Android packages to the TV, shares folders (DVD and Blu-ray images included),
browses the TV's files and apps, and offers a remote control, screenshots
and screen mirroring. Files can be sent from the file manager or with
`lumavane --send FILE`.
.
The package also holds the mirroring libraries (loopq, grabdesk, vidmill,
audmill, mirror) and their headers.")

# The version is the program's own (1.4.<build number>), read from the built
# program when the package is made, so that package and program always agree.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake CONTENT "
execute_process(COMMAND \"$<TARGET_FILE:lumavane>\" --version
    OUTPUT_VARIABLE lumavane_version_line RESULT_VARIABLE lumavane_version_result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT lumavane_version_result EQUAL 0 OR NOT lumavane_version_line MATCHES \" ([0-9.]+)$\")
    message(FATAL_ERROR \"cannot read the version of $<TARGET_FILE:lumavane>\")
endif()
set(CPACK_PACKAGE_VERSION \"\${CMAKE_MATCH_1}\")
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
