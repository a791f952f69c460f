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
    // folders) and gives back what was reserved: that, or stem-2, stem-3 ... when it is
    // taken, or when a folder of the reserved paths has its name (or it has the name of a
    // reserved file's folder).
    std::string Reserve(const std::string &stem, const std::string &extension);
    bool Taken(const std::string &path) const;

private:
    std::set<std::string> files_;   // folded to lower case
    std::set<std::string> folders_; // every folder of a reserved file, folded
};

} // namespace tools
