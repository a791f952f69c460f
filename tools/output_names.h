#pragma once
// Host file names for pictures that never collide: a picture's name as a file name (the
// characters a file name may safely hold kept, every other one written as '_'), and a
// register of the names given out so far, which gives a taken name a number ("A_B-2.png").
// Names are compared without regard to case, so that the files stay apart on a file system
// that folds case too.

#include <set>
#include <string>

namespace tools {

// "A.B" and "A_B" both give "A_B"; an empty name gives "_".
std::string FileNameOfPicture(const std::string &name);

class OutputNames {
public:
    // Reserves `stem` + `extension` (a path relative to the output folder, '/' between
    // folders) and gives back what was reserved: that, or stem-2, stem-3 ... when a file or
    // folder has its name. A folder on the way that has a reserved file's name is numbered
    // the same way.
    std::string Reserve(const std::string &stem, const std::string &extension);
    // Reserves a folder for one owner's files (a library's pictures): `stem`, or numbered
    // when any file or folder has its name.
    std::string ReserveFolder(const std::string &stem);

private:
    std::string WithFreeFolders(std::string stem) const;
    void Record(const std::string &path);

    std::set<std::string> files_;   // folded to lower case
    std::set<std::string> folders_; // every folder of a reserved path, folded
};

} // namespace tools
