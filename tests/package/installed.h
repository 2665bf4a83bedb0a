// What an install puts under its prefix: the one list that the install and
// the Debian package are both held against. VOSSAMIR_APP_ID, the game's
// AppStream id, names its launcher entry and its metainfo.
#pragma once

#include <string>
#include <vector>

namespace pkg {

inline const std::vector<std::string> kInstalledFiles = {
    "bin/vossamir",
    "share/applications/" VOSSAMIR_APP_ID ".desktop",
    "share/doc/vossamir/changelog.gz",
    "share/doc/vossamir/copyright",
    "share/icons/hicolor/128x128/apps/vossamir.png",
    "share/icons/hicolor/32x32/apps/vossamir.png",
    "share/icons/hicolor/64x64/apps/vossamir.png",
    "share/man/man6/vossamir.6.gz",
    "share/metainfo/" VOSSAMIR_APP_ID ".metainfo.xml",
};

}  // namespace pkg
