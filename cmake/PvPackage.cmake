# cpack -G DEB in the build folder: a .deb installing under /usr. Its dependencies are those
# dpkg-shlibdeps finds in the binaries, plus what the program loads or runs without linking
# it: the embedded Firebird engine, gpg and its passphrase window, Qt's Japanese texts.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "postvault")
set(CPACK_PACKAGE_VENDOR "Kirvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop archive for e-mail in a Firebird database")
set(CPACK_PACKAGE_DESCRIPTION
    "Postvault keeps .eml and .msg files in a Firebird database: read them with their\n"
    "attachments (TNEF and PGP included), store, search, list, export and delete them,\n"
    "import whole mailboxes, back up the database files and send bulk mail. The window\n"
    "is in Japanese; postvault-cli does the same work from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kirvane Postvault team <postvault@kirvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION "mail")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird3.0-server-core, firebird3.0-utils, gnupg, pinentry-qt, qt6-translations-l10n, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont, breeze-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "msmtp, thunderbird")
include(CPack)
