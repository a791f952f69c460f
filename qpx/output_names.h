#pragma once
// Host file names for pictures that never collide: a picture's name as a file name (the
// characters a file name may safely hold kept, every other one written as '_'), and a
// register of the names given out so far, which gives a taken name a number ("A_B-2.png").
// Names are compared without regard to case, so that the files stay apart on a file system
// that folds case too.
//
// The register holds one table of names for each output folder. A folder that no later
// name will reach (a walked folder left for good, a library's folder once its pictures are
// named) is closed: the names inside it are forgotten, so that a run over a million files
// keeps the names of the folders it is in, not of every file it wrote; a closed folder is
// never written into again (a later name that would go there gets a numbered folder).

#include <map>
#include <memory>
#include <string>

namespace qpx {

// "A.B" and "A_B" both give "A_B"; an empty name gives "_".
std::string FileNameOfPicture(const std::string &name);

class OutputNames {
public:
    OutputNames();
    ~OutputNames();
    OutputNames(const OutputNames &) = delete;
    OutputNames &operator=(const OutputNames &) = delete;

    // Reserves `stem` + `extension` (a path relative to the output folder, '/' between
    // folders) and gives back what was reserved: that, or stem-2, stem-3 ... when a file or
    // folder has its name. A folder on the way that has a reserved file's name, or is a
    // library's folder or a closed one, is numbered the same way.
    std::string Reserve(const std::string &stem, const std::string &extension);
    // Reserves a folder for one owner's files (a library's pictures): `stem`, or numbered
    // when any file or folder has its name. Only ReserveInFolder puts files in it.
    std::string ReserveFolder(const std::string &stem);
    // Reserves `name` + `extension` (no '/') in `folder`, a folder ReserveFolder gave back:
    // the owner's file, numbered when taken.
    std::string ReserveInFolder(const std::string &folder, const std::string &name,
                                const std::string &extension);

    // Closes the folder that Reserve(stem + "/NAME", ...) would put a file in (folders on the
    // way renamed as Reserve renames them): a walked folder left for good.
    void CloseFolder(const std::string &stem);
    // Closes `folder`, a folder ReserveFolder gave back, once its owner's files are named.
    void CloseReservedFolder(const std::string &folder);

private:
    struct Folder;
    struct Entry {
        bool file = false;
        bool folder = false;
        bool owned = false;  // a library's folder: no other names go in
        bool closed = false; // its names forgotten: nothing goes in any more
        std::unique_ptr<Folder> inside;
    };
    struct Folder {
        std::map<std::string, Entry> entries; // by the name folded to lower case
    };

    // The folder `stem`'s folders lead to (each renamed as Reserve renames them), made when
    // `make`; `path` gets the folders' names as renamed, each with its '/'. Nullptr when not
    // made and missing.
    Folder *FolderOnTheWay(const std::string &stem, size_t end, bool make, std::string &path);
    // The folder `folder` names exactly, each of its names as given; nullptr when missing.
    Entry *ExactFolder(const std::string &folder);

    Folder root_;
};

} // namespace qpx
