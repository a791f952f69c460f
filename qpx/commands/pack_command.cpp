// qpx pack: makes a library of up to 50 pictures.
#include "qpx/commands/command.h"
#include "qpx/qpl_packer.h"

#include <memory>

namespace qpx {
namespace {

struct PackArgs {
    std::string out;
    std::vector<std::string> items;
    bool force = false;
};

// Every item is read and checked before anything is written, so the first bad item ends the run
// without WriteOutput being called. The two checks of the output name come first and spare that
// reading when the name is refused.
int RunPack(const PackArgs &a) {
    if (const auto writable = CheckWritable(a.out, a.force); !writable)
        return Fail(writable.Error());
    if (const auto named = CheckPictureOutputName(a.out, a.force); !named)
        return Fail(named.Error());
    std::vector<LibraryPicture> pictures;
    for (const auto &item : a.items) {
        // The split is at the first equals sign, so LOGO=a=b.qpx gives the name LOGO and the file
        // a=b.qpx.
        const auto equals = item.find('=');
        if (equals == std::string::npos)
            return Fail("\"" + item + "\" is not NAME=FILE.qpx");
        LibraryPicture p;
        p.name = item.substr(0, equals);
        // The result serves only as a check; the picture goes to PackLibrary with its name as
        // typed.
        if (const auto name = DirectoryName(p.name); !name)
            return Fail(name.Error());
        const std::string file = item.substr(equals + 1);
        auto bytes = ReadInput(file);
        if (!bytes)
            return Fail(bytes.Error());
        if (const auto length = PictureLength(*bytes); !length)
            return Fail((file == "-" ? std::string("standard input") : file) +
                        " is not a whole picture: " + length.Error());
        // The bytes are moved out here, so the length check has to come before.
        p.bytes = std::move(*bytes);
        pictures.push_back(std::move(p));
    }
    const auto library = PackLibrary(pictures);
    if (!library)
        return Fail(library.Error());
    if (const auto written = WriteOutput(a.out, *library, a.force); !written)
        return Fail(written.Error());
    return kExitOk;
}

} // namespace

Subcommand AddPackCommand(CLI::App &app) {
    // CLI11 fills these fields when it parses, after this function has returned, so the returned
    // callback shares ownership and keeps them alive.
    auto a = std::make_shared<PackArgs>();
    auto *pack = app.add_subcommand("pack", "Make a library of up to 50 pictures");
    pack->add_option("OUT", a->out, "the library to write (.qpl), or -")->required();
    pack->add_option("NAME=FILE", a->items,
                     "a picture and its name: 1 to 8 characters, stored in upper case")
        ->required();
    pack->add_flag("--force", a->force, "overwrite an existing output file");
    return {pack, [a] { return RunPack(*a); }};
}

} // namespace qpx
