#pragma once
// The files that qpx convert's arguments stand for, found one at a time, so that a walk of
// a million files never holds a million names: files as they are, folders by the pictures
// and libraries in them (with `recursive`, in their folders too), each folder in name order,
// its folders' files where the folder comes in that order; `-` is standard input.
//
// What a walk meets that is not a file to convert is said too, as an item of its own, so
// that nothing is dropped without a word: a FIFO, a device, a socket, a link that leads
// nowhere or round in a loop, and (in a recursive walk) a link to a folder are skipped; a
// folder that cannot be read and an entry that cannot be looked at have failed; the walk
// goes on after each. Links to files are followed; links to folders are not: a walk then
// never leaves the folders it was given and never loops, however the links are laid. A
// folder found in the walk is opened without following a link put in its place meanwhile.
// Regular files whose names do not end in .qpx or .qpl (any case) are not looked at.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qpx {

struct WalkItem {
    enum class Kind {
        Input,      // a file to convert
        Skipped,    // met in a folder, and not a file
        Failed,     // a folder that cannot be read, an entry that cannot be looked at
        FolderLeft, // the walk is done with a folder
    };
    Kind kind = Kind::Input;
    std::string path;     // Input, Skipped, Failed: the name as given, or as found below it
    std::string stem;     // Input: its outputs' path below the output folder, no extension;
                          // FolderLeft: the folder's path below the folder given
    std::string reason;   // Skipped, Failed: why, in a few words
    bool forGood = false; // FolderLeft: no later item lies in a folder of that path, in any
                          // case (a folder "Sub" beside "sub", the same folder of a later
                          // folder given)
};

class InputWalk {
public:
    InputWalk(std::vector<std::string> arguments, bool recursive);
    ~InputWalk();
    InputWalk(const InputWalk &) = delete;
    InputWalk &operator=(const InputWalk &) = delete;

    // The next item; nothing once every argument is done. Says "qpx: warning: DIR holds no
    // .qpx or .qpl file" on standard error for a folder given that held none.
    std::optional<WalkItem> Next();

private:
    struct Entry;
    struct Level;

    // The entries of an open folder (closed here), in name order, each with its kind; false
    // with errno set when the listing broke off (what was read is kept).
    static bool ListFolder(int fd, std::vector<Entry> &entries);
    void StartArgument(const std::string &argument);
    void OpenFolder(const std::string &path, const std::string &stem, bool mayReturn,
                    bool followLink);
    void Visit(const Level &level, const Entry &entry);
    void LeaveFolder();

    std::vector<std::string> arguments_;
    bool recursive_ = false;
    size_t next_ = 0;                          // the next argument to start
    std::map<std::string, size_t> lastHolder_; // a top folder's name, folded: the last
                                               // argument that has a folder of that name
    std::vector<Level> levels_;                // the folders open, the argument's first
    std::vector<WalkItem> ready_;              // found, not yet given (given from the back)
    size_t inputsInArgument_ = 0;
};

// Whether a name found in a folder is one the walk converts: it ends in .qpx or .qpl.
bool IsPictureFileName(const std::string &name);

} // namespace qpx
