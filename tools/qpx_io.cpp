#include "tools/qpx_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace tools {

namespace fs = std::filesystem;

std::optional<std::vector<uint8_t>> ReadInput(const std::string &path, std::string &error) {
    std::vector<uint8_t> bytes;
    if (path == "-") {
        std::vector<char> chunk(1 << 16);
        while (std::cin.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
               std::cin.gcount() > 0) {
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + std::cin.gcount());
            if (bytes.size() > kMaxInputBytes) {
                error = "standard input holds more than 64 MB";
                return std::nullopt;
            }
        }
        return bytes;
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error =
            "cannot read " + path + ": " + (fs::exists(path, ec) ? "not a file" : "no such file");
        return std::nullopt;
    }
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxInputBytes) {
        error = "cannot read " + path + (ec ? ": " + ec.message() : ": larger than 64 MB");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return bytes;
}

bool CheckWritable(const std::string &path, bool force, std::string &error) {
    if (path == "-")
        return true;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = path + " is a folder; name a file to write";
        return false;
    }
    if (!force && fs::exists(path, ec)) {
        error = path + " exists already (give --force to overwrite it)";
        return false;
    }
    return true;
}

bool WriteOutput(const std::string &path, std::span<const uint8_t> bytes, bool force,
                 std::string &error) {
    if (path == "-") {
        std::cout.write(reinterpret_cast<const char *>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        if (!std::cout) {
            error = "cannot write to standard output";
            return false;
        }
        return true;
    }
    if (!CheckWritable(path, force, error))
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

TempFolder::TempFolder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "qpx-XXXXXX").string();
    if (ec)
        pattern = "/tmp/qpx-XXXXXX";
    if (mkdtemp(pattern.data()))
        path_ = pattern;
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
}

} // namespace tools
