// Bytes from the fuzzer opened through libqpx's memory entry point and decoded through its
// C interface: every picture a library lists (up to a few), and one index of the input's
// choosing, in a mode, image format, area and palette choice the input chooses. Besides the
// sanitizers' checks it holds the interface to what it promises: a known status with a
// message that ends inside its buffer, no image on failure, and an image that fits its
// screen, with raw values its palette has.
#include "fuzz/fuzz_support.h"

#include "libqpx/qpx.h"

#include <cstring>

namespace {

constexpr int kModes[] = {0, 0, 0, 1, 2, 3, 7, 8, 9, 12, 13, 5};
constexpr int kPicturesDecoded = 4;

void CheckStatus(qpx_status status, const qpx_error &error) {
    fuzz::Expect(status >= QPX_OK && status <= QPX_ERROR_MEMORY, "a known status");
    fuzz::Expect(std::memchr(error.message, 0, sizeof error.message) != nullptr,
                 "the message ends inside its buffer");
    fuzz::Expect(status == QPX_OK || (error.code == status && error.message[0] != 0),
                 "a failure fills the error with its code and a message");
}

void CheckImage(const qpx_image &image) {
    fuzz::Expect(image.width > 0 && image.height > 0, "an image has pixels");
    fuzz::Expect(image.left >= 0 && image.top >= 0 &&
                     image.left + image.width <= image.screen_width &&
                     image.top + image.height <= image.screen_height,
                 "the image lies on its screen");
    const size_t bytesPerPixel = image.format == QPX_FORMAT_RGBA  ? 4
                                 : image.format == QPX_FORMAT_RGB ? 3
                                                                  : 1;
    fuzz::Expect(image.stride == bytesPerPixel * static_cast<size_t>(image.width),
                 "rows are packed");
    fuzz::Expect(image.palette_size >= 2 && image.palette_size <= 256, "a palette of the mode");
    if (image.format == QPX_FORMAT_INDEXED) {
        const size_t count = image.stride * static_cast<size_t>(image.height);
        for (size_t k = 0; k < count; ++k)
            if (image.pixels[k] >= image.palette_size)
                fuzz::Fail("a raw value beyond the palette");
    }
}

void DecodeOne(const qpx_file *file, int index, fuzz::Choices &choose) {
    qpx_decode_options options;
    qpx_decode_options_init(&options);
    options.mode = kModes[choose.Below(std::size(kModes))];
    options.format = static_cast<int>(choose.Below(4));  // 3 is no format
    options.area = static_cast<int>(choose.Below(3));    // 2 is no area
    options.palette = static_cast<int>(choose.Below(4)); // 3 is no choice
    uint8_t colours[3 * 256];
    for (uint8_t &c : colours)
        c = static_cast<uint8_t>(choose.Next());
    options.colours = colours;
    options.colour_count = static_cast<int>(choose.Below(258));
    options.no_picture_palette = static_cast<int>(choose.Below(2));
    qpx_image *image = nullptr;
    qpx_error error{};
    const qpx_status status = qpx_decode(file, index, &options, &image, &error);
    CheckStatus(status, error);
    fuzz::Expect((status == QPX_OK) == (image != nullptr), "an image exactly on success");
    if (image != nullptr)
        CheckImage(*image);
    qpx_image_free(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::SplitInput input = fuzz::Split(data, size);
    fuzz::Choices choose(input.seed);
    qpx_file *file = nullptr;
    qpx_error error{};
    const qpx_status opened = qpx_open_memory(input.file.data(), input.file.size(), &file, &error);
    CheckStatus(opened, error);
    fuzz::Expect((opened == QPX_OK) == (file != nullptr), "a handle exactly on success");
    if (file == nullptr)
        return 0;

    const int count = qpx_picture_count(file);
    fuzz::Expect(count >= 1 && count <= 50, "1 to 50 pictures");
    for (int index = 0; index < count; ++index) {
        qpx_picture_info info{};
        const qpx_status listed = qpx_picture_info_of(file, index, &info, &error);
        CheckStatus(listed, error);
        fuzz::Expect(std::memchr(info.name, 0, sizeof info.name) != nullptr, "a name ends");
        if (listed == QPX_OK) {
            int found = -1;
            if (info.name[0] != 0 && qpx_find_picture(file, info.name, &found, &error) == QPX_OK)
                fuzz::Expect(found == index, "a listed picture is found by its name");
        }
        if (index < kPicturesDecoded)
            DecodeOne(file, index, choose);
    }
    DecodeOne(file, static_cast<int>(choose.Below(static_cast<uint32_t>(count) + 2)) - 1, choose);
    qpx_close(file);
    return 0;
}
