/*
 * Turns an image into pixel values of a screen mode, with the colours those values mean and, when
 * asked, a palette block that loads them. MapImage either keeps a palette image's indices or
 * settles on a colour table (greys, a palette made for the image, or the mode's own) and matches
 * each pixel to it, with or without dithering. Table colours have 6 bits but are compared after
 * scaling up to 8, so nearness is judged on the screen's terms. CheckShownColours tests a finished
 * result against the colours really shown, and needs the image and options that made it.
 */
#include "qpx/qpx_colour_map.h"

#include "pc/frame.h"
#include "pc/video_adapter.h"

#include <algorithm>
#include <map>
#include <memory>

namespace qpx {

namespace {

using Rgb8 = std::array<int, 3>;

Rgb8 ToRgb8(pc::Rgb6 c) {
    return {pc::ScaleIntensity(c.red), pc::ScaleIntensity(c.green), pc::ScaleIntensity(c.blue)};
}

uint8_t ToSixBits(int v8) {
    return static_cast<uint8_t>((std::clamp(v8, 0, 255) * 63 + 127) / 255);
}

int Distance(const Rgb8 &a, const Rgb8 &b) {
    // The square root is left out because distances are only compared with each other. The largest
    // is 3 * 255 * 255 = 195075, well within an int.
    const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

uint8_t Nearest(const Rgb8 &c, const std::vector<Rgb8> &targets) {
    // There must be at least one target, and at most 256 for the index to fit a byte. On a tie the
    // lowest index wins, since only a smaller distance replaces the best.
    int best = 0, bestDistance = Distance(c, targets[0]);
    for (size_t i = 1; i < targets.size(); ++i) {
        const int d = Distance(c, targets[i]);
        if (d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return static_cast<uint8_t>(best);
}

// The image as 8-bit RGB triples, palette images expanded.
std::vector<Rgb8> TrueColours(const png::Image &image) {
    const size_t count = static_cast<size_t>(image.width) * image.height;
    std::vector<Rgb8> out(count);
    for (size_t i = 0; i < count; ++i) {
        if (image.indexed) {
            const uint8_t index = image.pixels[i];
            if (index < image.palette.size())
                out[i] = {image.palette[index][0], image.palette[index][1],
                          image.palette[index][2]};
            else
                out[i] = {0, 0, 0};
        } else {
            out[i] = {image.pixels[3 * i], image.pixels[3 * i + 1], image.pixels[3 * i + 2]};
        }
    }
    return out;
}

void MapNearest(const std::vector<Rgb8> &rgb, const std::vector<Rgb8> &targets,
                std::vector<uint8_t> &out) {
    std::map<int, uint8_t> seen; // images hold few distinct colours as a rule
    out.resize(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Components from 0 to 255 take 8 bits each, so two colours never share a key, and the
        // search through the targets runs once for each distinct colour.
        const int key = (rgb[i][0] << 16) | (rgb[i][1] << 8) | rgb[i][2];
        auto it = seen.find(key);
        if (it == seen.end())
            it = seen.emplace(key, Nearest(rgb[i], targets)).first;
        out[i] = it->second;
    }
}

// Floyd-Steinberg error diffusion, left to right on every row.
void MapDithered(const std::vector<Rgb8> &rgb, int width, int height,
                 const std::vector<Rgb8> &targets, std::vector<uint8_t> &out) {
    out.resize(rgb.size());
    // Errors are held in sixteenths, and slot x + 1 belongs to pixel x. The spare slot at each end
    // takes what falls off the row, so the loop needs no edge tests.
    std::vector<Rgb8> errorHere(static_cast<size_t>(width) + 2, Rgb8{});
    std::vector<Rgb8> errorNext(static_cast<size_t>(width) + 2, Rgb8{});
    for (int y = 0; y < height; ++y) {
        // After the swap this holds the errors of a row already finished, which would otherwise be
        // counted again.
        std::fill(errorNext.begin(), errorNext.end(), Rgb8{});
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            Rgb8 want;
            // The error passed on is measured from the clamped value, so what is cut off here is
            // dropped and cannot pile up where the targets can't reach the colour.
            for (int c = 0; c < 3; ++c)
                want[c] = std::clamp(rgb[i][c] + errorHere[x + 1][c] / 16, 0, 255);
            const uint8_t chosen = Nearest(want, targets);
            out[i] = chosen;
            for (int c = 0; c < 3; ++c) {
                // The weights 7, 3, 5 and 1 add up to 16, which the division above takes out
                // again. With e = 16 the next pixel gets 112 / 16 = 7, and the three below get 3,
                // 5 and 1.
                const int e = want[c] - targets[chosen][c];
                errorHere[x + 2][c] += e * 7;
                errorNext[x][c] += e * 3;
                errorNext[x + 1][c] += e * 5;
                errorNext[x + 2][c] += e;
            }
        }
        std::swap(errorHere, errorNext);
    }
}

// The image's best `count` colours, by median cut over its 6-bit colours; exactly its
// colours when it has no more than `count` of them.
std::vector<pc::Rgb6> BestColours(const std::vector<Rgb8> &rgb, int count) {
    struct Entry {
        std::array<uint8_t, 3> c;
        uint32_t n;
    };
    std::map<uint32_t, uint32_t> histogram;
    for (const auto &p : rgb) {
        // Three 6-bit parts make an 18-bit key, so image colours that the adapter could not tell
        // apart are counted as one entry.
        const uint32_t key =
            (uint32_t{ToSixBits(p[0])} << 12) | (uint32_t{ToSixBits(p[1])} << 6) | ToSixBits(p[2]);
        ++histogram[key];
    }
    std::vector<Entry> entries;
    for (const auto &[key, n] : histogram)
        entries.push_back({{static_cast<uint8_t>(key >> 12), static_cast<uint8_t>((key >> 6) & 63),
                            static_cast<uint8_t>(key & 63)},
                           n});

    // Boxes are ranges of `entries`; the widest box splits at its weighted median.
    struct Box {
        size_t begin, end;
    };
    std::vector<Box> boxes{{0, entries.size()}};
    auto spread = [&](const Box &b, int &axis) {
        int best = -1;
        for (int c = 0; c < 3; ++c) {
            uint8_t lo = 63, hi = 0;
            for (size_t i = b.begin; i < b.end; ++i) {
                lo = std::min(lo, entries[i].c[c]);
                hi = std::max(hi, entries[i].c[c]);
            }
            if (hi - lo > best) {
                best = hi - lo;
                axis = c;
            }
        }
        return best;
    };
    while (static_cast<int>(boxes.size()) < count) {
        int chosen = -1, chosenAxis = 0, widest = 0;
        for (size_t k = 0; k < boxes.size(); ++k) {
            if (boxes[k].end - boxes[k].begin < 2)
                continue;
            int axis = 0;
            const int s = spread(boxes[k], axis);
            if (s > widest) {
                widest = s;
                chosen = static_cast<int>(k);
                chosenAxis = axis;
            }
        }
        // Entries are distinct colours, so a box with two or more has a spread of at least 1.
        // Nothing chosen therefore means one colour in each box, and the averages below give those
        // colours back exactly.
        if (chosen < 0)
            break;
        Box b = boxes[static_cast<size_t>(chosen)];
        // Only this box's own range is reordered, so the ranges of the other boxes stay valid.
        std::sort(
            entries.begin() + b.begin, entries.begin() + b.end,
            [&](const Entry &x, const Entry &y) { return x.c[chosenAxis] < y.c[chosenAxis]; });
        uint64_t total = 0;
        for (size_t i = b.begin; i < b.end; ++i)
            total += entries[i].n;
        uint64_t running = 0;
        size_t cut = b.begin + 1;
        // Stopping before the last entry leaves at least one for each half. With counts 1, 1, 8
        // the running 1 and 2 never reach half of 10, so the cut falls after the second entry;
        // with 5, 1, 1 it falls after the first.
        for (size_t i = b.begin; i < b.end - 1; ++i) {
            running += entries[i].n;
            cut = i + 1;
            if (running * 2 >= total)
                break;
        }
        boxes[static_cast<size_t>(chosen)] = {b.begin, cut};
        boxes.push_back({cut, b.end});
    }
    std::vector<pc::Rgb6> colours;
    for (const auto &b : boxes) {
        uint64_t n = 0, sum[3] = {0, 0, 0};
        for (size_t i = b.begin; i < b.end; ++i) {
            n += entries[i].n;
            for (int c = 0; c < 3; ++c)
                sum[c] += uint64_t{entries[i].c[c]} * entries[i].n;
        }
        if (n == 0)
            continue;
        // The mean is weighted by pixels and rounded: 10 on three pixels and 13 on one give (43 +
        // 2) / 4 = 11.
        colours.push_back({static_cast<uint8_t>((sum[0] + n / 2) / n),
                           static_cast<uint8_t>((sum[1] + n / 2) / n),
                           static_cast<uint8_t>((sum[2] + n / 2) / n)});
    }
    return colours;
}

picture::PaletteBlock PaletteBlockOf(const std::array<pc::Rgb6, 256> &c, int count) {
    picture::PaletteBlock block;
    for (size_t i = 0; i < 16; ++i)
        block.paletteRegisters[i] = static_cast<uint8_t>(i); // attribute i shows register i
    block.paletteRegisters[16] = 0;                          // border
    for (int i = 0; i < count; ++i) {
        block.colourTable[3 * i] = c[i].red;
        block.colourTable[3 * i + 1] = c[i].green;
        block.colourTable[3 * i + 2] = c[i].blue;
    }
    return block;
}

// The colours the mapping looks at: the image's, or with `grey` their grey levels.
std::vector<Rgb8> ColoursToMap(const png::Image &image, const ColourOptions &options) {
    std::vector<Rgb8> rgb = TrueColours(image);
    if (options.grey)
        for (auto &p : rgb) {
            // The weights add up to 1000, so white stays 255, and the 500 rounds: pure red gives
            // (76245 + 500) / 1000 = 76.
            const int luma = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
            p = {luma, luma, luma};
        }
    return rgb;
}

std::string Text(const Rgb8 &c) {
    return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) +
           ")";
}

bool IndicesFit(const png::Image &image, int colours) {
    return std::all_of(image.pixels.begin(), image.pixels.end(),
                       [&](uint8_t v) { return v < colours; });
}

} // namespace

host::Result<void> CheckShownColours(const png::Image &image, const ColourOptions &options,
                                     const MappedImage &m, const std::array<pc::Rgb6, 256> &shown) {
    // Only values that occur in the picture are compared; the rest may show anything without harm
    // to it.
    std::array<bool, 256> used{};
    for (const uint8_t v : m.picture.pixels)
        used[v] = true;
    for (int v = 0; v < 256; ++v)
        if (used[v] && !(shown[v] == m.colours[v]))
            return host::Result<void>::Failure(
                "value " + std::to_string(v) + " shows " + Text(ToRgb8(shown[v])) +
                " on the screen, but the picture means " + Text(ToRgb8(m.colours[v])));
    // Dithering takes farther colours on purpose, and kept indices were never matched by colour,
    // so the nearest-colour test below would refuse good results.
    if (options.dither || m.indicesKept)
        return {};
    std::vector<Rgb8> targets;
    for (int i = 0; i < m.colourCount; ++i)
        targets.push_back(ToRgb8(m.colours[i]));
    const std::vector<Rgb8> rgb = ColoursToMap(image, options);
    std::map<int, int> nearest; // colour -> distance to the nearest target
    for (size_t i = 0; i < rgb.size(); ++i) {
        const int key = (rgb[i][0] << 16) | (rgb[i][1] << 8) | rgb[i][2];
        auto it = nearest.find(key);
        if (it == nearest.end())
            it = nearest.emplace(key, Distance(rgb[i], targets[Nearest(rgb[i], targets)])).first;
        const Rgb8 onScreen = ToRgb8(shown[m.picture.pixels[i]]);
        // Distances are compared, not pixel values, so an equally near or duplicate colour passes.
        if (Distance(rgb[i], onScreen) > it->second)
            return host::Result<void>::Failure(
                "pixel " + std::to_string(i % image.width) + "," + std::to_string(i / image.width) +
                " is " + Text(rgb[i]) + " in the image but shows " + Text(onScreen) +
                ", though a nearer colour is "
                "there to show");
    }
    return {};
}

std::array<pc::Rgb6, 256> StandardColours(int mode) {
    std::array<pc::Rgb6, 256> colours{};
    const auto g = ScreenGeometryOfMode(mode);
    if (!g)
        return colours;
    auto adapter = std::make_unique<pc::VideoAdapter>();
    adapter->SetMode(static_cast<pc::ScreenMode>(mode));
    // No colour is loaded after SetMode, so these are the ones the mode starts with. Values beyond
    // the mode's range keep their initial state, as the whole table does for an unknown mode.
    for (int v = 0; v < g->colours; ++v)
        colours[v] = adapter->ColourOfPixelValue(static_cast<uint8_t>(v));
    return colours;
}

host::Result<MappedImage> MapImage(const png::Image &image, const ColourOptions &options) {
    using Mapped = host::Result<MappedImage>;
    const auto g = ScreenGeometryOfMode(options.mode);
    if (!g)
        return Mapped::Failure("mode " + std::to_string(options.mode) + " is not one of " +
                               KnownModesText());
    if ((options.grey || options.palette) && g->colours < 16)
        return Mapped::Failure(std::string(options.grey ? "--grey" : "--palette") +
                               " needs a 16- or 256-colour mode, not mode " +
                               std::to_string(g->mode));
    // An image without pixels would leave BestColours with nothing to return, and Nearest needs at
    // least one target.
    if (image.width < 1 || image.height < 1)
        return Mapped::Failure("the image is empty");
    if (image.width > g->width || image.height > g->height)
        return Mapped::Failure("an image of " + std::to_string(image.width) + " x " +
                               std::to_string(image.height) + " is larger than the " +
                               std::to_string(g->width) + " x " + std::to_string(g->height) +
                               " screen of mode " + std::to_string(g->mode));

    MappedImage m;
    m.picture.width = image.width;
    m.picture.height = image.height;

    // Grey comes before palette: with both set, the table holds the grey levels and the palette
    // block only loads them.
    const bool paletteOfImage = options.palette && !options.grey;
    // When a palette is wanted and the indices fit the mode, the image's own palette can be loaded
    // and no pixel needs matching. If they do not fit, the image goes on to BestColours below,
    // unless its indices had to be kept.
    if (image.indexed && IndicesFit(image, g->colours) && (options.keepIndices || paletteOfImage)) {
        m.picture.pixels = image.pixels;
        m.indicesKept = true;
        m.colourCount = g->colours;
        if (paletteOfImage) {
            // Both limits matter: the image's palette may be longer than the mode's range, or
            // shorter, and then the remaining colours keep their initial state.
            for (int i = 0; i < m.colourCount && i < static_cast<int>(image.palette.size()); ++i)
                m.colours[i] = {ToSixBits(image.palette[i][0]), ToSixBits(image.palette[i][1]),
                                ToSixBits(image.palette[i][2])};
        } else if (options.grey) {
            m.colourCount = 16;
            for (int a = 0; a < 16; ++a)
                m.colours[a] = {GreyLevel(a), GreyLevel(a), GreyLevel(a)};
        } else {
            m.colours = StandardColours(options.mode);
        }
        if (options.palette)
            m.paletteBlock = PaletteBlockOf(m.colours, m.colourCount);
        return m;
    }
    // Keeping the indices was asked for outright, so a misfit is an error and does not fall
    // through to matching.
    if (options.keepIndices)
        return Mapped::Failure(
            "--keep-indices needs a palette PNG whose indices are all pixel values of mode " +
            std::to_string(options.mode) + " (0 to " + std::to_string(g->colours - 1) + ")");

    std::vector<Rgb8> rgb = ColoursToMap(image, options);
    if (options.grey) {
        m.colourCount = 16;
        for (int a = 0; a < 16; ++a)
            m.colours[a] = {GreyLevel(a), GreyLevel(a), GreyLevel(a)};
    } else if (options.palette) {
        // An image with few distinct colours gives fewer than the mode has. colourCount follows
        // the real number, so the unfilled end of the table is never a target.
        const auto best = BestColours(rgb, g->colours);
        m.colourCount = static_cast<int>(best.size());
        std::copy(best.begin(), best.end(), m.colours.begin());
    } else {
        m.colours = StandardColours(options.mode);
        m.colourCount = g->colours;
    }
    if (options.palette)
        m.paletteBlock = PaletteBlockOf(m.colours, m.colourCount);

    // Targets are in table order, so the index that Nearest returns is itself the pixel value.
    std::vector<Rgb8> targets;
    for (int i = 0; i < m.colourCount; ++i)
        targets.push_back(ToRgb8(m.colours[i]));
    if (options.dither)
        MapDithered(rgb, image.width, image.height, targets, m.picture.pixels);
    else
        MapNearest(rgb, targets, m.picture.pixels);
    return m;
}

} // namespace qpx
