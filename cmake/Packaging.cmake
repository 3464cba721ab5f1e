# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, built by `cpack -G DEB` (scripts/package). Its library
# dependencies come from dpkg-shlibdeps; the ones no linker sees are listed:
# Qt's X11 platform plugin, its SVG icon engine (the windows' icon) and the
# font the knobs and windows ask for.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VENDOR "Zorvane developers")
set(CPACK_PACKAGE_CONTACT
    "Zorvane maintainers <maintainers@users.noreply.c-seed-f5bc6408.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audio spectrum analyser in 3D")
set(CPACK_PACKAGE_DESCRIPTION
    "Zorvane records the sound input and shows the recent history of its
spectrum as a moving landscape of coloured columns and a lit surface: older
spectra recede into the depth, quiet bands are blue and loud ones red. The
camera turns with knobs, the mouse and the keyboard, or moves by itself with
the sound. It records from PulseAudio or PipeWire; the interface is in Czech.")
# Free software under the GPL, version 3 or later; the Debian package carries
# it in its machine-readable copyright file (desktop/copyright), which points
# to the licence's text in /usr/share/common-licenses.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories as Debian wants them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6svg6, fonts-liberation, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, qt6-wayland")

include(CPack)
