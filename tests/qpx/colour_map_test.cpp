// Mapping PNG images to a mode's raw pixel values.
#include "qpx/qpx_colour_map.h"

#include "pc/frame.h"

#include <gtest/gtest.h>

namespace qpx {
namespace {

using Bytes = std::vector<uint8_t>;

png::Image RgbImage(int width, int height, const std::vector<std::array<uint8_t, 3>> &px) {
    png::Image image;
    image.width = width;
    image.height = height;
    for (const auto &p : px)
        image.pixels.insert(image.pixels.end(), p.begin(), p.end());
    return image;
}

std::array<uint8_t, 3> Rgb8(pc::Rgb6 c) {
    return {pc::ScaleIntensity(c.red), pc::ScaleIntensity(c.green), pc::ScaleIntensity(c.blue)};
}

TEST(MapImage, StandardColoursMapToThemselves) {
    for (const int mode : {1, 2, 7, 8, 9, 12, 13}) {
        const auto standard = StandardColours(mode);
        const int count = ScreenGeometryOfMode(mode)->colours;
        std::vector<std::array<uint8_t, 3>> px;
        for (int v = 0; v < count; ++v)
            px.push_back(Rgb8(standard[v]));
        ColourOptions o;
        o.mode = mode;
        const auto m = MapImage(RgbImage(count, 1, px), o);
        ASSERT_TRUE(m) << mode << ": " << m.Error();
        EXPECT_FALSE(m->paletteBlock);
        for (int v = 0; v < count; ++v)
            EXPECT_EQ(m->colours[m->picture.pixels[v]], standard[v])
                << "mode " << mode << " value " << v;
    }
}

png::Image PaletteImage(std::vector<uint8_t> indices, std::vector<std::array<uint8_t, 3>> palette) {
    png::Image image;
    image.width = static_cast<int>(indices.size());
    image.height = 1;
    image.indexed = true;
    image.pixels = std::move(indices);
    image.palette = std::move(palette);
    return image;
}

TEST(MapImage, PaletteImageIsMappedByItsColours) {
    // White on black with black at index 0 and white at 1: index 1 is blue on the screen, so
    // the indices must not be kept.
    auto m = MapImage(PaletteImage({0, 1, 1, 0}, {{0, 0, 0}, {255, 255, 255}}), {});
    ASSERT_TRUE(m) << m.Error();
    EXPECT_EQ(m->picture.pixels, (Bytes{0, 15, 15, 0}));
    EXPECT_FALSE(m->indicesKept);

    // The 16 standard colours in another order, as a converter may write them: each pixel
    // gets the value that shows its colour.
    const auto standard = StandardColours(12);
    std::vector<std::array<uint8_t, 3>> shuffled;
    std::vector<uint8_t> indices;
    for (int i = 0; i < 16; ++i) {
        shuffled.push_back(Rgb8(standard[(i * 7 + 3) % 16]));
        indices.push_back(static_cast<uint8_t>(i));
    }
    m = MapImage(PaletteImage(indices, shuffled), {});
    ASSERT_TRUE(m) << m.Error();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m->picture.pixels[i], (i * 7 + 3) % 16) << "index " << i;
}

TEST(MapImage, PaletteImageKeepsItsIndicesWhenAskedOrWhenItsPaletteIsStored) {
    std::vector<std::array<uint8_t, 3>> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back({static_cast<uint8_t>(i * 16), 0, 255});
    const auto image = PaletteImage({0, 15, 7, 3}, palette);
    ColourOptions o;
    o.keepIndices = true;
    auto m = MapImage(image, o);
    ASSERT_TRUE(m) << m.Error();
    EXPECT_EQ(m->picture.pixels, image.pixels);
    EXPECT_TRUE(m->indicesKept);
    EXPECT_FALSE(m->paletteBlock);
    EXPECT_EQ(m->colours[15], StandardColours(12)[15]); // what the screen shows for them

    // With --palette the image's own palette becomes the palette block, in 6-bit steps.
    o = {};
    o.palette = true;
    m = MapImage(image, o);
    ASSERT_TRUE(m && m->paletteBlock) << m.Error();
    EXPECT_EQ(m->picture.pixels, image.pixels);
    const auto &block = *m->paletteBlock;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block.paletteRegisters[i], i); // attribute i shows colour register i
    EXPECT_EQ(block.colourTable[3 * 15], (15 * 16 * 63 + 127) / 255);
    EXPECT_EQ(block.colourTable[3 * 15 + 2], 63);

    // An index the mode cannot show: --keep-indices is refused, --palette maps by colour.
    auto wide = image;
    wide.pixels[1] = 40;
    wide.palette.resize(41, {255, 255, 255});
    o = {};
    o.keepIndices = true;
    const auto refused = MapImage(wide, o);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.Error().find("--keep-indices needs"), std::string::npos) << refused.Error();
    o = {};
    m = MapImage(wide, o);
    ASSERT_TRUE(m) << m.Error();
    EXPECT_EQ(m->picture.pixels[1], 15); // white
}

TEST(CheckShownColours, FindsAValueThatShowsAnotherColourThanMeant) {
    const auto image = PaletteImage({0, 1, 1, 0}, {{0, 0, 0}, {255, 255, 255}});
    const auto m = MapImage(image, {});
    ASSERT_TRUE(m) << m.Error();
    auto shown = StandardColours(12);
    const auto same = CheckShownColours(image, {}, *m, shown);
    EXPECT_TRUE(same) << same.Error();
    shown[15] = {0, 0, 42}; // white's value shows blue
    const auto blue = CheckShownColours(image, {}, *m, shown);
    EXPECT_FALSE(blue);
    EXPECT_NE(blue.Error().find("value 15 shows (0,0,170)"), std::string::npos) << blue.Error();

    // A mapping that put a farther colour there, as keeping the indices did: caught by
    // comparing with the image's own colours.
    auto wrong = *m;
    wrong.picture.pixels = image.pixels;
    wrong.colours = StandardColours(12);
    const auto farther = CheckShownColours(image, {}, wrong, StandardColours(12));
    EXPECT_FALSE(farther);
    EXPECT_NE(farther.Error().find("pixel 1,0 is (255,255,255) in the image but shows (0,0,170)"),
              std::string::npos)
        << farther.Error();
}

TEST(MapImage, GreyUsesTheCataloguesLevels) {
    EXPECT_EQ(GreyLevel(0), 4);
    EXPECT_EQ(GreyLevel(7), 32);
    EXPECT_EQ(GreyLevel(14), 60);
    EXPECT_EQ(GreyLevel(15), 63);
    ColourOptions o;
    o.grey = true;
    const auto m =
        MapImage(RgbImage(4, 1, {{0, 0, 0}, {255, 255, 255}, {130, 130, 130}, {255, 0, 0}}), o);
    ASSERT_TRUE(m) << m.Error();
    EXPECT_EQ(m->picture.pixels[0], 0);
    EXPECT_EQ(m->picture.pixels[1], 15);
    EXPECT_EQ(m->picture.pixels[2], 7); // 130 of 255 is 32 of 63: level 4 x (7 + 1)
    EXPECT_EQ(m->picture.pixels[3], 4); // red's brightness 76 of 255 is near 20 of 63
    EXPECT_FALSE(m->paletteBlock);

    o.palette = true; // the grey levels go into the palette block
    const auto withBlock = MapImage(RgbImage(1, 1, {{0, 0, 0}}), o);
    ASSERT_TRUE(withBlock && withBlock->paletteBlock) << withBlock.Error();
    EXPECT_EQ(withBlock->paletteBlock->colourTable[3 * 15], 63);
    EXPECT_EQ(withBlock->paletteBlock->colourTable[3 * 2 + 1], 12);

    o.mode = 2;
    const auto refused = MapImage(RgbImage(1, 1, {{0, 0, 0}}), o);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.Error().find("--grey needs"), std::string::npos) << refused.Error();
}

TEST(MapImage, RefusesAnImageLargerThanTheScreen) {
    ColourOptions o;
    o.mode = 13;
    const auto wide = MapImage(RgbImage(321, 1, std::vector<std::array<uint8_t, 3>>(321)), o);
    EXPECT_FALSE(wide);
    EXPECT_NE(wide.Error().find("larger than the 320 x 200 screen"), std::string::npos)
        << wide.Error();
    EXPECT_TRUE(MapImage(RgbImage(320, 1, std::vector<std::array<uint8_t, 3>>(320)), o));
}

TEST(MapImage, PaletteKeepsFewColoursExactlyAndCutsManyToTheModesCount) {
    ColourOptions o;
    o.palette = true;
    const std::vector<std::array<uint8_t, 3>> few = {{12, 200, 40}, {255, 128, 0}, {12, 200, 40}};
    auto m = MapImage(RgbImage(3, 1, few), o);
    ASSERT_TRUE(m && m->paletteBlock) << m.Error();
    EXPECT_EQ(m->colourCount, 2);
    EXPECT_EQ(m->picture.pixels[0], m->picture.pixels[2]);
    EXPECT_NE(m->picture.pixels[0], m->picture.pixels[1]);
    const pc::Rgb6 first = m->colours[m->picture.pixels[0]];
    EXPECT_EQ(first, (pc::Rgb6{3, 49, 10}));

    std::vector<std::array<uint8_t, 3>> many;
    for (int i = 0; i < 64 * 4; ++i)
        many.push_back(
            {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
    m = MapImage(RgbImage(64, 4, many), o);
    ASSERT_TRUE(m) << m.Error();
    EXPECT_EQ(m->colourCount, 16);
    for (const uint8_t v : m->picture.pixels)
        EXPECT_LT(v, 16);
    o.mode = 13;
    m = MapImage(RgbImage(64, 4, many), o);
    ASSERT_TRUE(m) << m.Error();
    EXPECT_GT(m->colourCount, 16);
    EXPECT_LE(m->colourCount, 256);
}

TEST(MapImage, DitherMixesTheNearestColours) {
    // Mid grey in mode 2 (black and white): the nearest colour is one of them everywhere;
    // error diffusion mixes both about half and half.
    std::vector<std::array<uint8_t, 3>> grey(32 * 32, {128, 128, 128});
    ColourOptions o;
    o.mode = 2;
    const auto nearest = MapImage(RgbImage(32, 32, grey), o);
    ASSERT_TRUE(nearest) << nearest.Error();
    const auto ones = [](const Bytes &px) { return std::count(px.begin(), px.end(), 1); };
    EXPECT_TRUE(ones(nearest->picture.pixels) == 0 || ones(nearest->picture.pixels) == 1024);
    o.dither = true;
    const auto dithered = MapImage(RgbImage(32, 32, grey), o);
    ASSERT_TRUE(dithered) << dithered.Error();
    EXPECT_NEAR(ones(dithered->picture.pixels), 512, 40);
}

} // namespace
} // namespace qpx
