// Draws the demo catalogue's page pictures: the cover (page0.png) and two catalogue pages
// (page1.png, page2.png), as 8-bit indexed PNGs whose 16 palette entries are the viewer's
// grey palette, index for index (index a is colour attribute a).
//
// Everything is drawn with a small rasteriser of its own: filled and shaded shapes are sampled
// on a grid four times finer than the picture, and each picture pixel takes the grey level
// nearest to the mean of its samples, which smooths the edges with the 16 levels available.
// Text uses the emulated PC's own 8x16 font; large text is smoothed with Scale2x. The PNGs
// are written by the PNG writer of the rest of the programs.
//
// Built with the rest as draw-demo-pages; run it from the repository root:
//   build/dev/demo/draw-demo-pages demo

#include "host/atomic_file.h"
#include "pc/font.h"
#include "pc/frame.h"
#include "png/png_file.h"
#include "viewer/fixed_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSamplesPerPixel = 4; // sampling grid is this many times finer in x and in y
constexpr int kAttributeCount = 16;

// Level of attribute a on the 0 to 63 scale of the viewer's grey palette.
using viewer::GreyLevel;

// ---------------------------------------------------------------------------------------------
// Font

struct Font {
    // One byte per glyph row, with the leftmost pixel in the top bit (0x80).
    std::array<std::array<uint8_t, 16>, 256> glyphs{};
    std::array<int, 128> glyphOfAscii{};
    // Each glyph enlarged 8 times with Scale2x applied three times: 64 x 128 samples.
    static constexpr int kSmoothFactor = 8;
    // Indexed by glyph, then y * 64 + x, one byte of 0 or 1 per sample. It is empty until LoadFont
    // fills it, and SmoothPixel relies on all 256 entries being there.
    std::vector<std::vector<uint8_t>> smooth;

    // Coordinates outside the 8 x 16 cell read as unset, so callers may probe just past the edge,
    // as Fill does with its margin of one sample. The glyph number is not checked and must lie in
    // 0 to 255.
    bool Pixel(int glyph, int x, int y) const {
        return x >= 0 && x < 8 && y >= 0 && y < 16 && (glyphs[glyph][y] & (0x80 >> x)) != 0;
    }
    // The same rule as Pixel on the enlarged 64 x 128 bitmap: outside the cell nothing is set.
    bool SmoothPixel(int glyph, int x, int y) const {
        constexpr int w = 8 * kSmoothFactor;
        constexpr int h = 16 * kSmoothFactor;
        return x >= 0 && x < w && y >= 0 && y < h && smooth[glyph][y * w + x] != 0;
    }
    // The cast comes first because char may be signed, and a code from 128 up would otherwise
    // become a negative index. Those upper codes are used directly as glyph numbers.
    int GlyphFor(char ch) const {
        const auto code = static_cast<unsigned char>(ch);
        return code < 128 ? glyphOfAscii[code] : code;
    }
};

// One Scale2x step on a w x h bitmap of 0/1 bytes.
std::vector<uint8_t> Scale2x(const std::vector<uint8_t> &src, int w, int h) {
    // Each source pixel becomes a 2 x 2 block, so the result holds four times as many bytes.
    std::vector<uint8_t> dst(static_cast<size_t>(4 * w * h));
    // Beyond the border the nearest edge pixel is repeated, so a glyph touching its cell's edge is
    // not rounded off there as if blank pixels followed.
    const auto at = [&](int x, int y) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return src[y * w + x];
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The four neighbours: a above, b to the right, c to the left, d below.
            const uint8_t p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y),
                          d = at(x, y + 1);
            uint8_t e0 = p, e1 = p, e2 = p, e3 = p;
            // A corner of the block takes its two adjoining neighbours' value when these agree and
            // each differs from the neighbour opposite it. With p = 0, a = c = 1 and b = d = 0, e0
            // becomes 1 and the other three stay 0, which fills the notch of a diagonal step.
            // Straight edges and flat areas fail the tests and are copied as they are.
            if (c == a && c != d && a != b)
                e0 = a;
            if (a == b && a != c && b != d)
                e1 = b;
            if (d == c && d != b && c != a)
                e2 = c;
            if (b == d && b != a && d != c)
                e3 = d;
            // Rows of the result are 2 * w long. For w = 8, x = 3, y = 1 the block lands at 38 and
            // 39, and one row lower at 54 and 55.
            dst[(2 * y) * 2 * w + 2 * x] = e0;
            dst[(2 * y) * 2 * w + 2 * x + 1] = e1;
            dst[(2 * y + 1) * 2 * w + 2 * x] = e2;
            dst[(2 * y + 1) * 2 * w + 2 * x + 1] = e3;
        }
    }
    return dst;
}

// The PC's font, in code page 437 order, whose first 128 codes are ASCII.
Font LoadFont() {
    Font font;
    for (int g = 0; g < 256; ++g) {
        const auto glyph = pc::Glyph(static_cast<uint8_t>(g));
        std::copy(glyph.begin(), glyph.end(), font.glyphs[g].begin());
    }
    for (int c = 0; c < 128; ++c) {
        // The table is the identity because the font's first 128 codes are already in ASCII order;
        // it is the one place to change for a font ordered otherwise.
        font.glyphOfAscii[c] = c;
    }
    font.smooth.resize(256);
    for (int g = 0; g < 256; ++g) {
        std::vector<uint8_t> bits(8 * 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x) {
                bits[y * 8 + x] = font.Pixel(g, x, y) ? 1 : 0;
            }
        }
        // Width and height must grow along with the bitmap, as Scale2x takes its row length from
        // them: 8 x 16, 16 x 32, 32 x 64, 64 x 128. The three doublings have to agree with
        // kSmoothFactor = 8.
        int w = 8, h = 16;
        for (int step = 0; step < 3; ++step) {
            bits = Scale2x(bits, w, h);
            w *= 2;
            h *= 2;
        }
        font.smooth[g] = std::move(bits);
    }
    return font;
}

// ---------------------------------------------------------------------------------------------
// Canvas, shapes and paints

struct Pt {
    float x = 0;
    float y = 0;
};
Pt operator+(Pt a, Pt b) {
    return {a.x + b.x, a.y + b.y};
}
Pt operator-(Pt a, Pt b) {
    return {a.x - b.x, a.y - b.y};
}
Pt operator*(Pt a, float k) {
    return {a.x * k, a.y * k};
}
float Dot(Pt a, Pt b) {
    return a.x * b.x + a.y * b.y;
}
float Length(Pt a) {
    return std::sqrt(Dot(a, a));
}
// A vector of length zero comes back as zero instead of being divided by its length, so a tube or
// band direction that cannot be found gives no sideways offset rather than NaN coordinates.
Pt Normalised(Pt a) {
    const float len = Length(a);
    return len > 0 ? a * (1.0f / len) : Pt{0, 0};
}
// A quarter turn that keeps the length. As y grows downwards, (1, 0) becomes (0, 1): for a path
// running right, this side is the lower one.
Pt Perpendicular(Pt a) {
    return {-a.y, a.x};
}
// t is not clamped, so values outside 0 to 1 extend the line beyond a or b.
Pt Lerp(Pt a, Pt b, float t) {
    return a + (b - a) * t;
}

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A region of the picture in picture coordinates: a bounding box and a test.
struct Shape {
    // Must enclose all points for which inside is true, because Fill looks no further than one
    // sample beyond it. It may be larger than needed, which only costs time.
    Box box;
    // Works on picture coordinates that were mapped when the shape was made; changing the canvas's
    // view afterwards does not move an existing shape.
    std::function<bool(float, float)> inside;
};

// Grey level (0 to 63) at a point in picture coordinates.
using Paint = std::function<float(float, float)>;

// Local drawing coordinates: picture point = origin + scale * local point.
struct View {
    float ox = 0;
    float oy = 0;
    float k = 1;
};

// A picture held as grey samples, four by four to the pixel. Shapes and paints are made through
// the current view, Fill stamps them onto the samples, later fills covering earlier ones, and
// Resolve reduces the samples to attributes at the end. The view must therefore be set before the
// shapes are made, and the font before any text is drawn.
class Canvas {
public:
    // The samples start at the level of the given attribute. There are 16 bytes per pixel, so a
    // 640 x 480 canvas takes 4,915,200 bytes; the cast to size_t comes first so the product is
    // computed in that type.
    Canvas(int width, int height, int attribute)
        : width_(width), height_(height),
          samples_(static_cast<size_t>(width) * height * kSamplesPerPixel * kSamplesPerPixel,
                   static_cast<uint8_t>(GreyLevel(attribute))) {}

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Callers that change it for a nested drawing keep a copy and put it back, since all later
    // shapes, paints and text go through it.
    View view;

    // With the cover's view {257, 187, 1.75}, the local point (48, 122) lands at 257 + 84 = 341
    // and 187 + 213.5 = 400.5.
    Pt Map(Pt p) const { return {view.ox + view.k * p.x, view.oy + view.k * p.y}; }
    // Lengths are scaled but not shifted. Line widths and corner radii go through here too, so a
    // drawing enlarged by its view keeps its proportions.
    float MapLength(float d) const { return d * view.k; }

    // ---- shapes, in local coordinates
    Shape Rect(float x0, float y0, float x1, float y1) const {
        const Pt a = Map({x0, y0}), b = Map({x1, y1});
        // The right and lower edges are excluded, so two rectangles sharing an edge do not both
        // claim a sample lying on it. The corners are captured by value because the test outlives
        // this call.
        return {{a.x, a.y, b.x, b.y},
                [=](float x, float y) { return x >= a.x && x < b.x && y >= a.y && y < b.y; }};
    }
    Shape RoundRect(float x0, float y0, float x1, float y1, float r) const {
        const Pt a = Map({x0, y0}), b = Map({x1, y1});
        // The radius is held to half of the shorter side, so that opposite corners cannot overlap;
        // a larger one gives fully rounded ends.
        const float rr = std::min({MapLength(r), (b.x - a.x) / 2, (b.y - a.y) / 2});
        return {{a.x, a.y, b.x, b.y}, [=](float x, float y) {
                    if (x < a.x || x >= b.x || y < a.y || y >= b.y)
                        return false;
                    // (cx, cy) is the nearest point of the rectangle shrunk by the radius, and the
                    // sample must lie within the radius of it. For the box 48 to 154 by 122 to 140
                    // with radius 6, the point (49, 123) is measured from (54, 128): 25 + 25 = 50
                    // exceeds 36, so the corner is cut. At (49, 130) the sum is 25 and the point
                    // is inside.
                    const float cx = std::clamp(x, a.x + rr, b.x - rr);
                    const float cy = std::clamp(y, a.y + rr, b.y - rr);
                    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rr * rr;
                }};
    }
    Shape Ellipse(float cx, float cy, float rx, float ry) const {
        const Pt c = Map({cx, cy});
        const float ax = MapLength(rx), ay = MapLength(ry);
        return {{c.x - ax, c.y - ay, c.x + ax, c.y + ay}, [=](float x, float y) {
                    // Distances are measured in radii, which turns the ellipse into a unit circle.
                    // The axes are always parallel to the picture's; a turned ellipse has to be
                    // made as a polygon.
                    const float u = (x - c.x) / ax, v = (y - c.y) / ay;
                    return u * u + v * v <= 1.0f;
                }};
    }
    Shape Circle(float cx, float cy, float r) const { return Ellipse(cx, cy, r, r); }
    Shape Polygon(const std::vector<Pt> &local) const {
        std::vector<Pt> pts;
        // The box starts inside out, so the first point sets all four sides.
        Box box{1e9f, 1e9f, -1e9f, -1e9f};
        for (const Pt &p : local) {
            const Pt q = Map(p);
            pts.push_back(q);
            box = {std::min(box.x0, q.x), std::min(box.y0, q.y), std::max(box.x1, q.x),
                   std::max(box.y1, q.y)};
        }
        return {box, [pts](float x, float y) {
                    bool in = false;
                    // Even-odd rule: a ray to the right flips the state at each edge it crosses. j
                    // trails i by one and starts at the last point, which closes the outline
                    // without repeating its first point. For an empty list j wraps, but the loop
                    // body does not run.
                    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                        const Pt &a = pts[i], &b = pts[j];
                        // An edge counts when its ends lie on different sides of y. That also
                        // skips horizontal edges, so b.y - a.y cannot be zero in the division, and
                        // a corner shared by two edges is not counted twice. In {80,52} {118,52}
                        // {114,61} {84,61}, the point (99, 56.5) has edges at x = 82 and x = 116;
                        // only the latter lies to its right, so the single flip puts it inside.
                        if ((a.y > y) != (b.y > y) &&
                            x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                            in = !in;
                        }
                    }
                    return in;
                }};
    }
    // Every point within r of the segment from p to q: a line with round ends.
    Shape Capsule(Pt p, Pt q, float r) const {
        const Pt a = Map(p), b = Map(q);
        const float rr = MapLength(r);
        return {{std::min(a.x, b.x) - rr, std::min(a.y, b.y) - rr, std::max(a.x, b.x) + rr,
                 std::max(a.y, b.y) + rr},
                [=](float x, float y) {
                    // The sample is projected onto the segment, t is held between the two ends,
                    // and the distance to that nearest point is compared with the radius. From (0,
                    // 0) to (10, 0) with radius 2, the point (12, 1) is measured from the end: 4 +
                    // 1 = 5 exceeds 4, so it is outside. When both ends coincide t is 0 and the
                    // shape is a disc.
                    const Pt d = b - a, v = Pt{x, y} - a;
                    const float len2 = Dot(d, d);
                    const float t = len2 > 0 ? std::clamp(Dot(v, d) / len2, 0.0f, 1.0f) : 0;
                    const Pt e = v - d * t;
                    return Dot(e, e) <= rr * rr;
                }};
    }
    static Shape Minus(Shape a, Shape b) {
        // What is left lies within a, so a's box serves. Both shapes are copied into the test,
        // which may outlive the arguments.
        return {a.box, [a, b](float x, float y) { return a.inside(x, y) && !b.inside(x, y); }};
    }
    static Shape Within(Shape a, Shape clip) {
        // The box stays that of a and is not narrowed to the clip; samples outside the clip are
        // visited and rejected one by one.
        return {a.box, [a, clip](float x, float y) { return a.inside(x, y) && clip.inside(x, y); }};
    }

    // ---- paints, in local coordinates
    static Paint Solid(int attribute) {
        const float level = static_cast<float>(GreyLevel(attribute));
        return [level](float, float) { return level; };
    }
    // From attribute a0 at p to attribute a1 at q, levels in between.
    Paint Linear(Pt p, Pt q, int a0, int a1) const {
        // The sample is projected onto the line from p to q, so the level is constant along lines
        // at right angles to it, and beyond p and q the end levels continue. Like shapes, paints
        // capture mapped points and belong to the view in force when they are made.
        const Pt a = Map(p), d = Map(q) - a;
        const float l0 = static_cast<float>(GreyLevel(a0)), l1 = static_cast<float>(GreyLevel(a1));
        // The lower limit keeps the division defined when p and q coincide. d is then zero, so t
        // is 0 and the whole fill gets the level of a0.
        const float len2 = std::max(Dot(d, d), 1e-6f);
        return [=](float x, float y) {
            const float t = std::clamp(Dot(Pt{x, y} - a, d) / len2, 0.0f, 1.0f);
            return l0 + (l1 - l0) * t;
        };
    }
    // A round body seen from the side: p and q are its two edges; brightest a third of the way
    // across from p, darkest at the edges.
    Paint Cylinder(Pt p, Pt q, int dark, int light) const {
        const Pt a = Map(p), d = Map(q) - a;
        const float ld = static_cast<float>(GreyLevel(dark)),
                    ll = static_cast<float>(GreyLevel(light));
        const float len2 = std::max(Dot(d, d), 1e-6f);
        return [=](float x, float y) {
            const float t = std::clamp(Dot(Pt{x, y} - a, d) / len2, 0.0f, 1.0f);
            // s is the distance from the highlight at t = 0.3, scaled to reach 1 at either edge.
            // At t = 0.65 it is 0.35 / 0.7 = 0.5, and squaring it takes off just a quarter of the
            // range from ll to ld. The square keeps the middle bright and makes the edges fall
            // away quickly, as on a round surface.
            const float s = t < 0.3f ? (0.3f - t) / 0.3f : (t - 0.3f) / 0.7f;
            return ll - (ll - ld) * s * s;
        };
    }
    Paint Radial(Pt centre, float r, int inner, int outer) const {
        const Pt c = Map(centre);
        const float rr = MapLength(r);
        const float li = static_cast<float>(GreyLevel(inner)),
                    lo = static_cast<float>(GreyLevel(outer));
        return [=](float x, float y) {
            // From r outwards the level stays at that of the outer attribute, so r may be smaller
            // than the shape being filled.
            const float t = std::clamp(Length(Pt{x, y} - c) / rr, 0.0f, 1.0f);
            return li + (lo - li) * t;
        };
    }
    Paint Vertical(float y0, float y1, int a0, int a1) const {
        // The line has no horizontal part, so the x of its ends has no effect on the result.
        // Callers of Cylinder use the same trick, giving 0 for the coordinate that does not
        // matter.
        return Linear({0, y0}, {0, y1}, a0, a1);
    }
    Paint Horizontal(float x0, float x1, int a0, int a1) const {
        return Linear({x0, 0}, {x1, 0}, a0, a1);
    }

    // ---- filling
    void Fill(const Shape &shape, const Paint &paint) {
        constexpr int s = kSamplesPerPixel;
        // The box is widened by one sample on each side against rounding and then clipped to the
        // canvas. Shapes partly off the picture need no care from the caller, and for those wholly
        // outside the loops do not run.
        const int sx0 = std::max(0, static_cast<int>(std::floor(shape.box.x0 * s)) - 1);
        const int sy0 = std::max(0, static_cast<int>(std::floor(shape.box.y0 * s)) - 1);
        const int sx1 = std::min(width_ * s, static_cast<int>(std::ceil(shape.box.x1 * s)) + 1);
        const int sy1 = std::min(height_ * s, static_cast<int>(std::ceil(shape.box.y1 * s)) + 1);
        for (int sy = sy0; sy < sy1; ++sy) {
            // Samples are tested at their centres: the four in the first pixel lie at 0.125,
            // 0.375, 0.625 and 0.875.
            const float y = (sy + 0.5f) / s;
            for (int sx = sx0; sx < sx1; ++sx) {
                const float x = (sx + 0.5f) / s;
                if (shape.inside(x, y)) {
                    // The level is clamped before rounding, so a paint that overshoots cannot wrap
                    // round in the byte.
                    const float level = std::clamp(paint(x, y), 0.0f, 63.0f);
                    // The sample is replaced, not blended. Soft edges come solely from the
                    // averaging in Resolve, so the order of the fills decides what is seen.
                    samples_[static_cast<size_t>(sy) * width_ * s + sx] =
                        static_cast<uint8_t>(std::lround(level));
                }
            }
        }
    }
    void Fill(const Shape &shape, int attribute) { Fill(shape, Solid(attribute)); }

    // ---- strokes, in local coordinates; widths are full widths
    void Line(Pt p, Pt q, float width, int attribute) { Fill(Capsule(p, q, width / 2), attribute); }
    // Each segment is a capsule, so the round ends fill the joints at the corners. Writing i + 1 <
    // size avoids the wrap that size - 1 would give for an empty list, and a single point draws
    // nothing. The closing line is left out for two points, as it would retrace the first.
    void Polyline(const std::vector<Pt> &pts, float width, int attribute, bool closed = false) {
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            Line(pts[i], pts[i + 1], width, attribute);
        }
        if (closed && pts.size() > 2) {
            Line(pts.back(), pts.front(), width, attribute);
        }
    }
    // The stroke lies wholly inside the given radii: radius 11 and width 1 give a band from 10 to
    // 11. FrontRim, in contrast, centres its stroke on the ellipse.
    void EllipseOutline(float cx, float cy, float rx, float ry, float width, int attribute) {
        Fill(Minus(Ellipse(cx, cy, rx, ry), Ellipse(cx, cy, rx - width, ry - width)), attribute);
    }
    // As with the ellipse, the stroke grows inwards, so the outline of a filled rectangle covers
    // its edge without making it larger.
    void RectOutline(float x0, float y0, float x1, float y1, float width, int attribute) {
        Fill(Minus(Rect(x0, y0, x1, y1), Rect(x0 + width, y0 + width, x1 - width, y1 - width)),
             attribute);
    }
    void RoundRectOutline(float x0, float y0, float x1, float y1, float r, float width,
                          int attribute) {
        // The inner corners get the radius less the stroke width, which keeps the band equally
        // wide round the bend: radius 6 and width 1 leave 5. For radii below the width the inner
        // corners are square.
        Fill(Minus(RoundRect(x0, y0, x1, y1, r), RoundRect(x0 + width, y0 + width, x1 - width,
                                                           y1 - width, std::max(0.0f, r - width))),
             attribute);
    }

    // ---- text: x, y local, top left of the first cell; scale 1 is the font's own 8 x 16
    void Text(float x, float y, std::string_view text, int attribute, float scale = 1) {
        // Every byte of the text is one cell, filled through a shape whose test looks the glyph
        // up, so only the set pixels are painted and the background shows between them. The font
        // pointer must have been set.
        const Pt at = Map({x, y});
        // k is the size in picture pixels of one font pixel and includes the view's scale, so text
        // grows with an enlarged view.
        const float k = MapLength(scale);
        const Paint paint = Solid(attribute);
        for (size_t i = 0; i < text.size(); ++i) {
            const int glyph = font->GlyphFor(text[i]);
            const float gx = at.x + static_cast<float>(i) * 8 * k;
            Shape cell{{gx, at.y, gx + 8 * k, at.y + 16 * k}, nullptr};
            // At natural size the font's own pixels are used, each covering 4 x 4 samples, so
            // small text stays crisp. The limit of 1.01 instead of 1 leaves room for rounding in
            // the scale.
            if (k < 1.01f) {
                cell.inside = [=, this](float px, float py) {
                    return font->Pixel(glyph, static_cast<int>(std::floor((px - gx) / k)),
                                       static_cast<int>(std::floor((py - at.y) / k)));
                };
            } else {
                // Smooth samples per picture pixel: at scale 1.5 this is 8 / 1.5 = 5.33, so the 64
                // samples of a glyph span its cell of 12 pixels.
                const float f = Font::kSmoothFactor / k;
                cell.inside = [=, this](float px, float py) {
                    return font->SmoothPixel(glyph, static_cast<int>(std::floor((px - gx) * f)),
                                             static_cast<int>(std::floor((py - at.y) * f)));
                };
            }
            Fill(cell, paint);
        }
    }
    // Counts bytes, one cell for each, in local units without the view's scale. Text must
    // therefore be single-byte codes; a multi-byte UTF-8 character would take several cells.
    static float TextWidth(std::string_view text, float scale = 1) {
        return static_cast<float>(text.size()) * 8 * scale;
    }
    void TextCentred(float cx, float y, std::string_view text, int attribute, float scale = 1) {
        // Rounding the start to a whole unit keeps the glyph pixels on picture pixels when the
        // view is unscaled and has a whole offset; half a pixel off, the strokes would turn grey.
        Text(std::round(cx - TextWidth(text, scale) / 2), y, text, attribute, scale);
    }
    void TextShadowed(float x, float y, std::string_view text, int attribute, int shadow,
                      float scale, float offset) {
        // The shadow goes first, so that the text itself covers it where the two overlap.
        Text(x + offset, y + offset, text, shadow, scale);
        Text(x, y, text, attribute, scale);
    }

    // Pixel attributes: each pixel the attribute whose level is nearest its samples' mean.
    std::vector<uint8_t> Resolve() const {
        // Averages the 16 samples of each pixel and picks an attribute for the mean. The canvas is
        // not changed, so drawing could go on afterwards.
        constexpr int s = kSamplesPerPixel;
        std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                int sum = 0;
                for (int j = 0; j < s; ++j) {
                    for (int i = 0; i < s; ++i) {
                        sum += samples_[static_cast<size_t>(y * s + j) * width_ * s + x * s + i];
                    }
                }
                // Eight samples at level 63 and eight at 0 sum to 504, and the mean is 31.5.
                // Dividing as float keeps that half, which an integer division would lose before
                // the search below.
                const float mean = static_cast<float>(sum) / (s * s);
                int best = 0;
                for (int a = 1; a < kAttributeCount; ++a) {
                    // The strict comparison leaves the lower attribute in place when two levels
                    // are equally near.
                    if (std::fabs(GreyLevel(a) - mean) < std::fabs(GreyLevel(best) - mean)) {
                        best = a;
                    }
                }
                pixels[static_cast<size_t>(y) * width_ + x] = static_cast<uint8_t>(best);
            }
        }
        return pixels;
    }

    // Not owned. It must be set before Text is called, and the font must stay alive while text is
    // drawn.
    const Font *font = nullptr;

private:
    int width_;
    int height_;
    // One grey level per byte, row after row, each row width_ * kSamplesPerPixel long.
    std::vector<uint8_t> samples_;
};

// Points along a cubic Bezier curve.
std::vector<Pt> Bezier(Pt p0, Pt p1, Pt p2, Pt p3, int steps = 40) {
    std::vector<Pt> pts;
    // Both ends are included, so 40 steps give 41 points. They are evenly spaced in t and not in
    // distance, so they lie closer together where the curve is slow.
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / steps, u = 1 - t;
        pts.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) +
                      p3 * (t * t * t));
    }
    return pts;
}

// Outline of a band along a path whose width runs from w0 to w1.
std::vector<Pt> TaperedBand(const std::vector<Pt> &path, float w0, float w1) {
    // Builds the two sides separately and then joins them into one closed outline for Polygon or a
    // closed Polyline. The path needs at least two points, since the width is spread over
    // path.size() - 1 steps.
    std::vector<Pt> left, right;
    for (size_t i = 0; i < path.size(); ++i) {
        // The direction at a point is taken from its two neighbours, which turns the band smoothly
        // through bends. At either end the point itself stands in for the neighbour that is not
        // there.
        const Pt dir =
            Normalised(path[std::min(i + 1, path.size() - 1)] - path[i == 0 ? 0 : i - 1]);
        // Half the width at this point. For 24 to 14 over 41 points, the middle one (i = 20) has
        // width 19 and gets 9.5 on each side.
        const float w = (w0 + (w1 - w0) * static_cast<float>(i) / (path.size() - 1)) / 2;
        left.push_back(path[i] + Perpendicular(dir) * w);
        right.push_back(path[i] - Perpendicular(dir) * w);
    }
    // The second side runs backwards so that the outline goes up one side and returns along the
    // other; without this it would cross itself.
    std::reverse(right.begin(), right.end());
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// The four corners of a tube of width w running from p to q.
std::vector<Pt> TubeQuad(Pt p, Pt q, float w0, float w1) {
    // The width runs from w0 at p to w1 at q. The corners go round the tube in order, as Polygon
    // and the outline need; if p and q coincide, all four fall on one point.
    const Pt n = Perpendicular(Normalised(q - p));
    return {p + n * (w0 / 2), q + n * (w1 / 2), q - n * (w1 / 2), p - n * (w0 / 2)};
}

// A tube from p to q, shaded as a cylinder, with an outline.
void Tube(Canvas &c, Pt p, Pt q, float w0, float w1, int dark, int light, int ink) {
    const std::vector<Pt> quad = TubeQuad(p, q, w0, w1);
    // The shading spans the larger of the two widths, so the narrower end does not reach the dark
    // edge levels. The highlight lies towards p + n, and swapping p and q moves it to the other
    // side.
    const Pt n = Perpendicular(Normalised(q - p)) * (std::max(w0, w1) / 2);
    c.Fill(c.Polygon(quad), c.Cylinder(p + n, p - n, dark, light));
    c.Polyline(quad, 1.0f, ink, true);
}

// The near half of an ellipse's outline: the front edge of a round body seen from above.
void FrontRim(Canvas &c, float cx, float cy, float rx, float ry, float width, int attribute) {
    // The ellipse is grown and shrunk by half the width, so the stroke is centred on it: a radius
    // of 70.4 and a width of 1.2 cover 69.8 to 71. The rectangle starting at cy keeps just the
    // lower half.
    const float h = width / 2;
    c.Fill(
        Canvas::Minus(Canvas::Within(c.Ellipse(cx, cy, rx + h, ry + h),
                                     c.Rect(cx - rx - width, cy, cx + rx + width, cy + ry + width)),
                      c.Ellipse(cx, cy, rx - h, ry - h)),
        attribute);
}

// A round knob seen face on, with a knurled rim.
void Knob(Canvas &c, float cx, float cy, float r, int dark, int light, int ink) {
    // The shading is centred up and to the left of the middle, as if lit from there. Its radius of
    // 1.3 r is less than the 1.42 r to the far side of the rim, so the knob gets fully dark there.
    c.Fill(c.Circle(cx, cy, r), c.Radial({cx - r * 0.3f, cy - r * 0.3f}, r * 1.3f, light, dark));
    for (int i = 0; i < 16; ++i) {
        // Sixteen marks a turn of pi / 8 (22.5 degrees) apart, each a short radial stroke near the
        // rim.
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 8;
        const Pt d{std::cos(a), std::sin(a)};
        c.Line(Pt{cx, cy} + d * (r * 0.78f), Pt{cx, cy} + d * (r * 0.98f), 0.8f, ink);
    }
    c.EllipseOutline(cx, cy, r, r, 1.0f, ink);
    // The cap comes last and has its own shading about the true centre.
    c.Fill(c.Circle(cx, cy, r * 0.35f), c.Radial({cx, cy}, r * 0.4f, light, dark));
}

// ---------------------------------------------------------------------------------------------
// The items. Each is drawn in a local box 198 wide and 147 high; the number badge takes the
// top left corner (about 32 x 32), so the pictures keep clear of it.

constexpr int kInk = 1;

// Drawn from back to front, as each fill hides what lies under it: moving a part in the sequence
// changes what overlaps what. DrawCover also uses this drawing at 1.75 times the size, so all
// coordinates must stay local.
void DrawCompoundMicroscope(Canvas &c) {
    // Base with the lamp housing.
    c.Fill(c.RoundRect(48, 122, 154, 140, 6), c.Vertical(122, 140, 6, 2));
    c.RoundRectOutline(48, 122, 154, 140, 6, 1, kInk);
    c.Fill(c.RoundRect(52, 118, 150, 126, 3), c.Vertical(118, 126, 9, 5));
    c.RoundRectOutline(52, 118, 150, 126, 3, 1, kInk);
    c.Fill(c.Rect(78, 106, 100, 118), c.Cylinder({78, 0}, {100, 0}, 7, 14));
    c.RectOutline(78, 106, 100, 118, 1, kInk);
    c.Fill(c.Ellipse(89, 106, 11, 3), c.Solid(15));
    c.EllipseOutline(89, 106, 11, 3, 1, kInk);

    // Curved arm from the back of the base up to the head.
    const std::vector<Pt> spine = Bezier({136, 120}, {146, 86}, {140, 50}, {112, 30});
    // The arm narrows from 24 at the base to 14 at the head.
    const std::vector<Pt> arm = TaperedBand(spine, 24, 14);
    // Shaded from left to right across the arm at a fixed x range, not along its curve; left of
    // 126 and right of 150 the level stays constant.
    c.Fill(c.Polygon(arm), c.Linear({126, 0}, {150, 0}, 7, 2));
    c.Polyline(arm, 1.2f, kInk, true);
    c.Polyline(Bezier({127, 118}, {136, 86}, {131, 54}, {108, 36}, 30), 1.5f, 9);

    // Focus knobs on the arm.
    Knob(c, 140, 98, 11, 3, 11, kInk);
    // A second, smaller knob on the same centre makes the pair look like two coaxial controls.
    Knob(c, 140, 98, 5, 4, 13, kInk);

    // Stage with its clips, and the condenser below it.
    c.Fill(c.Rect(84, 90, 96, 102), c.Cylinder({84, 0}, {96, 0}, 4, 12));
    c.RectOutline(84, 90, 96, 102, 1, kInk);
    c.Line({96, 96}, {106, 100}, 1.5f, kInk);
    c.Fill(c.Polygon({{52, 84}, {122, 84}, {130, 80}, {62, 80}}), c.Solid(8));
    c.Fill(c.Rect(52, 84, 122, 90), c.Vertical(84, 90, 4, 2));
    // One closed line round the whole stage; the two lines after it add the inner edges where the
    // top meets the front and the side.
    c.Polyline({{52, 84}, {62, 80}, {130, 80}, {130, 86}, {122, 90}, {52, 90}}, 1, kInk, true);
    c.Line({122, 84}, {130, 80}, 1, kInk);
    c.Line({52, 84}, {122, 84}, 1, kInk);
    c.Fill(c.Polygon({{74, 81}, {104, 81}, {106, 83}, {72, 83}}), c.Solid(15));
    c.Line({60, 80}, {78, 78}, 1.6f, 12);
    c.Line({98, 78}, {116, 80}, 1.6f, 12);

    // Objectives under the revolving nosepiece.
    Tube(c, {80, 54}, {68, 68}, 8, 6, 5, 13, kInk);
    Tube(c, {100, 54}, {110, 66}, 8, 6, 5, 13, kInk);
    Tube(c, {90, 54}, {90, 72}, 11, 9, 6, 14, kInk);
    c.Fill(c.Rect(85.5f, 64, 94.5f, 66), c.Solid(3));
    Tube(c, {90, 72}, {90, 77}, 6, 4, 6, 14, kInk);
    // Drawn after the objectives, so that its lower edge at y = 55 covers their upper ends, which
    // start at 54.
    c.Fill(c.Polygon({{74, 46}, {108, 46}, {104, 55}, {78, 55}}),
           c.Cylinder({74, 0}, {108, 0}, 6, 14));
    c.Polyline({{74, 46}, {108, 46}, {104, 55}, {78, 55}}, 1, kInk, true);

    // Head joining the arm, and the inclined body tube with its eyepiece.
    c.Fill(c.Polygon({{80, 34}, {114, 26}, {120, 38}, {108, 47}, {76, 47}}),
           c.Linear({80, 30}, {110, 47}, 7, 3));
    c.Polyline({{80, 34}, {114, 26}, {120, 38}, {108, 47}, {76, 47}}, 1.2f, kInk, true);
    Tube(c, {88, 38}, {66, 17}, 17, 15, 2, 8, kInk);
    // A light ring across the tube, 55 percent of the way along. The tube runs close to the
    // diagonal, so offsets of (-6, 6) and (6, -6) are nearly at right angles to it.
    c.Line(Lerp({88, 38}, {66, 17}, 0.55f) + Pt{-6, 6}, Lerp({88, 38}, {66, 17}, 0.55f) + Pt{6, -6},
           1.2f, 11);
    // This tube and the next each start a little before the previous one ends, which hides the
    // joint: the body tube ends at (66, 17) and this one begins at (68, 19).
    Tube(c, {68, 19}, {57, 8}, 12, 12, 6, 14, kInk);
    Tube(c, {59, 10}, {54, 5}, 14, 14, 1, 5, kInk);
}

// Built about the vertical line x = 99, with the knobs, outer objectives and eyepiece tubes as
// mirrored pairs. The pillar is drawn early, and the stage, nosepiece and head then cover parts of
// it.
void DrawBinocularMicroscope(Canvas &c) {
    // Base, lamp and pillar.
    c.Fill(c.RoundRect(42, 122, 156, 140, 6), c.Vertical(122, 140, 7, 2));
    c.RoundRectOutline(42, 122, 156, 140, 6, 1, kInk);
    c.Fill(c.Rect(88, 40, 110, 124), c.Cylinder({88, 0}, {110, 0}, 2, 8));
    c.RectOutline(88, 40, 110, 124, 1, kInk);
    c.Fill(c.Ellipse(99, 121, 13, 4), c.Solid(15));
    c.EllipseOutline(99, 121, 13, 4, 1, kInk);

    // Coarse and fine focus knobs on both sides, seen edge on.
    for (const float side : {-1.0f, 1.0f}) {
        // The knobs adjoin the pillar, which spans 88 to 110: the left one takes 72 to 88 and the
        // right one 110 to 126.
        const float x0 = side < 0 ? 72 : 110, x1 = side < 0 ? 88 : 126;
        c.Fill(c.Rect(x0, 96, x1, 114), c.Vertical(96, 114, 12, 3));
        // Grip lines every 3 units, starting 2 in from the edge: 74, 77, 80, 83 and 86 on the left
        // knob.
        for (float x = x0 + 2; x < x1; x += 3)
            c.Line({x, 97}, {x, 113}, 0.8f, 5);
        c.RectOutline(x0, 96, x1, 114, 1, kInk);
        // The round end face goes on the side away from the pillar, with a different shade for
        // each side.
        const float ex = side < 0 ? x0 : x1;
        c.Fill(c.Ellipse(ex, 105, 3, 9), c.Solid(side < 0 ? 10 : 6));
        c.EllipseOutline(ex, 105, 3, 9, 1, kInk);
    }

    // Stage, slide and condenser.
    c.Fill(c.Rect(90, 94, 108, 106), c.Cylinder({90, 0}, {108, 0}, 4, 13));
    c.RectOutline(90, 94, 108, 106, 1, kInk);
    c.Fill(c.Polygon({{58, 80}, {140, 80}, {150, 88}, {48, 88}}), c.Vertical(80, 88, 9, 6));
    c.Fill(c.Rect(48, 88, 150, 94), c.Vertical(88, 94, 4, 2));
    c.Polyline({{58, 80}, {140, 80}, {150, 88}, {150, 94}, {48, 94}, {48, 88}}, 1, kInk, true);
    c.Line({48, 88}, {150, 88}, 1, kInk);
    c.Fill(c.Polygon({{80, 82}, {118, 82}, {120, 86}, {78, 86}}), c.Solid(15));
    c.Fill(c.Ellipse(99, 84, 4, 1.3f), c.Solid(7));

    // Nosepiece and objectives.
    Tube(c, {88, 60}, {80, 74}, 8, 6, 5, 13, kInk);
    Tube(c, {110, 60}, {118, 74}, 8, 6, 5, 13, kInk);
    Tube(c, {99, 60}, {99, 78}, 11, 8, 6, 14, kInk);
    c.Fill(c.Rect(94.5f, 68, 103.5f, 70), c.Solid(3));
    // The nosepiece covers the upper ends of the three tubes, so it has to follow them.
    c.Fill(c.Polygon({{80, 52}, {118, 52}, {114, 61}, {84, 61}}),
           c.Cylinder({80, 0}, {118, 0}, 6, 14));
    c.Polyline({{80, 52}, {118, 52}, {114, 61}, {84, 61}}, 1, kInk, true);

    // Head with the binocular tubes.
    c.Fill(c.RoundRect(74, 34, 124, 53, 4), c.Vertical(34, 53, 8, 3));
    c.RoundRectOutline(74, 34, 124, 53, 4, 1, kInk);
    c.Fill(c.Polygon({{86, 22}, {112, 22}, {118, 36}, {80, 36}}), c.Vertical(22, 36, 9, 4));
    c.Polyline({{86, 22}, {112, 22}, {118, 36}, {80, 36}}, 1, kInk, true);
    // The left and right tubes mirror each other: 90 and 108, like 72 and 126, are equally far
    // from 99. They start inside the head and are drawn after it, so they stand in front.
    Tube(c, {90, 28}, {72, 8}, 12, 12, 2, 9, kInk);
    Tube(c, {108, 28}, {126, 8}, 12, 12, 2, 9, kInk);
    Tube(c, {74, 10}, {69, 4}, 14, 14, 6, 14, kInk);
    Tube(c, {124, 10}, {129, 4}, 14, 14, 6, 14, kInk);
    c.Fill(c.Circle(99, 44, 3), c.Solid(13));
    c.EllipseOutline(99, 44, 3, 3, 1, kInk);
}

// The pillar and focus block stand to the right, and the body with its pair of eyepieces is
// centred on x = 86. The block is drawn before the body, which overlaps it between x = 116 and
// 126.
void DrawStereoMicroscope(Canvas &c) {
    // Heavy base with the stage plate and a specimen.
    c.Fill(c.RoundRect(26, 116, 172, 140, 5), c.Vertical(116, 140, 6, 2));
    c.RoundRectOutline(26, 116, 172, 140, 5, 1, kInk);
    c.Fill(c.Ellipse(86, 124, 36, 8), c.Radial({80, 122}, 36, 14, 10));
    c.EllipseOutline(86, 124, 36, 8, 1, kInk);
    c.Fill(c.Ellipse(86, 123, 9, 3), c.Solid(4));
    c.Line({80, 121}, {92, 125}, 1, 2);

    // Pillar and focus block.
    c.Fill(c.Rect(134, 12, 146, 118), c.Cylinder({134, 0}, {146, 0}, 6, 15));
    c.RectOutline(134, 12, 146, 118, 1, kInk);
    c.Fill(c.Ellipse(140, 12, 6, 2), c.Solid(14));
    c.EllipseOutline(140, 12, 6, 2, 1, kInk);
    // The shading runs corner to corner, unlike the straight vertical or horizontal runs of the
    // parts around it.
    c.Fill(c.RoundRect(116, 34, 152, 66, 3), c.Linear({116, 34}, {152, 66}, 6, 2));
    c.RoundRectOutline(116, 34, 152, 66, 3, 1, kInk);
    c.Fill(c.Rect(152, 40, 164, 60), c.Vertical(40, 60, 12, 3));
    // Six grip lines, at y = 42 to 57 in steps of 3, drawn before the outline so that it stays
    // unbroken.
    for (float y = 42; y < 60; y += 3)
        c.Line({153, y}, {163, y}, 0.8f, 5);
    c.RectOutline(152, 40, 164, 60, 1, kInk);
    c.Fill(c.Ellipse(164, 50, 3, 10), c.Solid(7));
    c.EllipseOutline(164, 50, 3, 10, 1, kInk);

    // Zoom body with its zoom knob, and the two objectives.
    c.Fill(c.Polygon({{58, 70}, {78, 70}, {74, 86}, {62, 86}}),
           c.Cylinder({58, 0}, {78, 0}, 3, 10));
    c.Polyline({{58, 70}, {78, 70}, {74, 86}, {62, 86}}, 1, kInk, true);
    c.Fill(c.Polygon({{94, 70}, {114, 70}, {110, 86}, {98, 86}}),
           c.Cylinder({94, 0}, {114, 0}, 3, 10));
    c.Polyline({{94, 70}, {114, 70}, {110, 86}, {98, 86}}, 1, kInk, true);
    // The ends of the shading differ in y alone, so the body looks like a cylinder lying on its
    // side, brightest at 38 + 0.3 * 34 = 48.2. It is drawn over the objectives, whose tops at y =
    // 70 lie 2 units inside it.
    c.Fill(c.RoundRect(46, 38, 126, 72, 9), c.Cylinder({0, 38}, {0, 72}, 8, 15));
    c.RoundRectOutline(46, 38, 126, 72, 9, 1.2f, kInk);
    c.Fill(c.Rect(34, 44, 46, 66), c.Vertical(44, 66, 13, 4));
    for (float y = 46; y < 66; y += 3)
        c.Line({35, y}, {45, y}, 0.8f, 6);
    c.RectOutline(34, 44, 46, 66, 1, kInk);
    c.Fill(c.Ellipse(34, 55, 3, 11), c.Solid(11));
    c.EllipseOutline(34, 55, 3, 11, 1, kInk);
    c.Text(70, 47, "ZOOM", 4);

    // Eyepieces in a V.
    Tube(c, {74, 40}, {60, 10}, 14, 13, 2, 9, kInk);
    Tube(c, {98, 40}, {112, 10}, 14, 13, 2, 9, kInk);
    // Wider cups over the ends of the tubes; each starts inside its tube, so no gap shows between
    // them.
    Tube(c, {62, 12}, {58, 4}, 16, 16, 1, 6, kInk);
    Tube(c, {110, 12}, {114, 4}, 16, 16, 1, 6, kInk);
}

// The box is an oblique view: the front is a true rectangle, and top and side are pushed back by
// (18, -14). Any change to the front's corners has to be repeated in the top, side and outline,
// which are written out separately.
void DrawIlluminator(Canvas &c) {
    // Light source box.
    c.Fill(c.Polygon({{26, 86}, {118, 86}, {136, 72}, {44, 72}}), c.Solid(13));
    c.Fill(c.Polygon({{118, 86}, {136, 72}, {136, 124}, {118, 138}}), c.Vertical(72, 138, 7, 3));
    c.Fill(c.Rect(26, 86, 118, 138), c.Vertical(86, 138, 11, 7));
    c.Polyline({{26, 86}, {44, 72}, {136, 72}, {136, 124}, {118, 138}, {26, 138}}, 1.2f, kInk,
               true);
    c.Polyline({{26, 86}, {118, 86}, {136, 72}}, 1, kInk);
    c.Line({118, 86}, {118, 138}, 1, kInk);
    // Eight slanted slots on the side face. They rise 8 over a run of 10, close to the 14 over 18
    // of the box's receding edges, so they follow its perspective.
    for (float y = 90; y < 130; y += 5)
        c.Line({122, y}, {132, y - 8}, 1.2f, 2);
    c.Fill(c.Rect(32, 92, 74, 110), c.Solid(2));
    c.Text(37, 93, "150W", 14);
    Knob(c, 96, 114, 11, 4, 13, kInk);
    c.Line({96, 114}, {90, 106}, 2, 15);
    c.Fill(c.RoundRect(36, 118, 52, 130, 2), c.Solid(3));
    c.Fill(c.RoundRect(38, 120, 44, 128, 1), c.Solid(14));
    c.Fill(c.Circle(62, 124, 3), c.Solid(15));
    c.EllipseOutline(62, 124, 3, 3, 1, kInk);

    // Two goosenecks from the socket on top, ringed, with light from their ends.
    c.Fill(c.Ellipse(82, 78, 12, 4), c.Solid(4));
    c.EllipseOutline(82, 78, 12, 4, 1, kInk);
    // Draws one flexible arm with its beam and nozzle. The path needs at least three points, and
    // beamEnd should not coincide with the nozzle's end, as the beam then has no direction.
    const auto gooseneck = [&](const std::vector<Pt> &path, Pt beamEnd, float spread) {
        // The dark line, 8 wide, is finished for the whole path before the 6 wide rings go on top,
        // leaving 1 unit of outline on each side. In a single loop the round end of each dark
        // segment would cover part of the ring before it.
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            c.Line(path[i], path[i + 1], 8, kInk);
        }
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            // Alternating shades on successive segments make the rings, so the number of steps
            // given to Bezier sets how many there are.
            c.Line(path[i], path[i + 1], 6, (i % 2) == 0 ? 8 : 4);
        }
        // The direction at the tip is taken over the last two segments, that is from the third
        // point from the end.
        const Pt tip = path.back(), prev = path[path.size() - 3];
        const Pt dir = Normalised(tip - prev);
        const Pt nozzleEnd = tip + dir * 12;
        // n already contains the spread, so for a spread of 14 the beam is 4.2 wide at the nozzle
        // (twice 0.15 * 14) and 28 wide at its far end.
        const Pt n = Perpendicular(Normalised(beamEnd - nozzleEnd)) * spread;
        c.Fill(c.Polygon({nozzleEnd + n * 0.15f, beamEnd + n, beamEnd - n, nozzleEnd - n * 0.15f}),
               c.Linear(nozzleEnd, beamEnd, 11, 15));
        // The nozzle comes after the beam and hides the place where it begins.
        Tube(c, tip, nozzleEnd, 10, 8, 5, 15, kInk);
    };
    // Both arms start inside the socket ellipse, which spans x = 70 to 94. The second is drawn
    // over the first wherever they cross.
    gooseneck(Bezier({78, 78}, {66, 40}, {90, 14}, {132, 18}, 36), {180, 76}, 14);
    gooseneck(Bezier({86, 78}, {100, 54}, {132, 46}, {152, 58}, 30), {178, 118}, 11);
}

// The cable is drawn first, so the camera's side hides the end fixed to it at (176, 72). The
// adapter's parts then follow from the camera towards the left, each ending where the next begins.
void DrawCameraAdapter(Canvas &c) {
    // Cable from the back of the camera.
    c.Polyline(Bezier({176, 72}, {196, 90}, {188, 120}, {160, 132}), 4.5f, kInk);
    // The same curve again, thinner: 2.5 over 4.5 leaves a dark edge of 1 unit on each side.
    c.Polyline(Bezier({176, 72}, {196, 90}, {188, 120}, {160, 132}), 2.5f, 4);
    c.Fill(c.RoundRect(146, 126, 162, 138, 2), c.Vertical(126, 138, 10, 4));
    c.RoundRectOutline(146, 126, 162, 138, 2, 1, kInk);

    // Camera body.
    c.Fill(c.Polygon({{104, 40}, {168, 40}, {178, 30}, {114, 30}}), c.Solid(8));
    c.Fill(c.Polygon({{168, 40}, {178, 30}, {178, 82}, {168, 92}}), c.Solid(2));
    c.Fill(c.Rect(104, 40, 168, 92), c.Vertical(40, 92, 6, 3));
    c.Polyline({{104, 40}, {114, 30}, {178, 30}, {178, 82}, {168, 92}, {104, 92}}, 1.2f, kInk,
               true);
    c.Polyline({{104, 40}, {168, 40}, {178, 30}}, 1, kInk);
    c.Line({168, 40}, {168, 92}, 1, kInk);
    c.Text(124, 58, "CCD", 14);
    c.Fill(c.Circle(158, 48, 2.2f), c.Solid(15));

    // C-mount adapter: knurled mount ring, tube, relay lens housing, eyepiece end.
    c.Fill(c.Rect(90, 48, 104, 84), c.Vertical(48, 84, 14, 5));
    // Five upright grip lines from 91.5 to 101.5; the next would be at 104, the edge itself, and
    // is left out by the strict comparison.
    for (float x = 91.5f; x < 104; x += 2.5f)
        c.Line({x, 49}, {x, 83}, 0.8f, 4);
    c.RectOutline(90, 48, 104, 84, 1, kInk);
    // Parts lying on their side are shaded from top to bottom, so the points given to Cylinder
    // differ in y.
    c.Fill(c.Rect(50, 56, 90, 76), c.Cylinder({0, 56}, {0, 76}, 5, 14));
    c.RectOutline(50, 56, 90, 76, 1, kInk);
    c.Text(55, 58, "0.5X", 2);
    c.Fill(c.Rect(40, 52, 50, 80), c.Cylinder({0, 52}, {0, 80}, 2, 9));
    c.RectOutline(40, 52, 50, 80, 1, kInk);
    c.Fill(c.Rect(16, 60, 40, 72), c.Cylinder({0, 60}, {0, 72}, 7, 15));
    c.RectOutline(16, 60, 40, 72, 1, kInk);
    c.Fill(c.Ellipse(16, 66, 3, 6), c.Solid(12));
    c.EllipseOutline(16, 66, 3, 6, 1, kInk);

    // A spare T2 ring lying in front: a short tube seen from above, its inner wall showing
    // through the hole.
    c.Fill(c.Ellipse(64, 126, 30, 8), c.Horizontal(34, 94, 9, 3));
    // The ring's outer wall is a rectangle between two equal ellipses, 6 units apart. The upper
    // ellipse is drawn later and covers the straight top edge of this rectangle.
    c.Fill(c.Rect(34, 120, 94, 126), c.Horizontal(34, 94, 9, 3));
    FrontRim(c, 64, 126, 30, 8, 1.2f, kInk);
    c.Line({34, 120}, {34, 126}, 1, kInk);
    c.Line({94, 120}, {94, 126}, 1, kInk);
    c.Fill(c.Ellipse(64, 120, 30, 8), c.Radial({58, 118}, 34, 14, 8));
    c.Fill(c.Ellipse(64, 120, 18, 4.5f), c.Solid(15));
    // The far inner wall is what the upper opening shows beyond the lower one. At x = 64 the upper
    // opening spans 115.5 to 124.5 and the lower begins at 121.5, so the wall fills the first 6
    // units and the bright ground shows in the last 3.
    c.Fill(Canvas::Minus(c.Ellipse(64, 120, 18, 4.5f), c.Ellipse(64, 126, 18, 4.5f)), 6);
    c.EllipseOutline(64, 120, 30, 8, 1, kInk);
    c.EllipseOutline(64, 120, 18, 4.5f, 1, kInk);
}

// A microscope slide seen from above, turned by angle (radians) about its centre.
void Slide(Canvas &c, Pt centre, float angle, bool withSpecimen) {
    // u runs along the slide and v across it. at(a, b) converts the slide's own coordinates,
    // measured from its centre, so the rest can be written as if it were not turned.
    const Pt u{std::cos(angle), std::sin(angle)}, v = Perpendicular(u);
    const auto at = [&](float a, float b) { return centre + u * a + v * b; };
    const std::vector<Pt> glass = {at(-45, -15), at(45, -15), at(45, 15), at(-45, 15)};
    c.Fill(c.Polygon(glass), c.Linear(at(-45, -15), at(45, 15), 13, 11));
    // The right end, 21 of the slide's 90 units, gets a flat shade and fine cross lines as a
    // frosted writing area.
    c.Fill(c.Polygon({at(24, -15), at(45, -15), at(45, 15), at(24, 15)}), c.Solid(8));
    for (float a = 27; a < 45; a += 3.5f)
        c.Line(at(a, -13), at(a, 13), 0.7f, 6);
    c.Polyline(glass, 1.2f, 4, true);
    c.Line(at(-42, -12), at(18, -12), 1, 15);
    if (withSpecimen) {
        // The cover slip is a 24 x 24 square centred on a = -8, which is where the specimen goes.
        c.Fill(c.Polygon({at(-20, -12), at(4, -12), at(4, 12), at(-20, 12)}), c.Solid(14));
        c.Polyline({at(-20, -12), at(4, -12), at(4, 12), at(-20, 12)}, 0.8f, 7, true);
        const Pt s = at(-8, 0);
        // Ellipses cannot be turned, so only their centre follows the slide's angle. At the small
        // angles used this hardly shows.
        c.Fill(c.Ellipse(s.x, s.y, 6, 4.5f), c.Radial(s, 7, 3, 8));
        c.Fill(c.Circle(s.x - 2, s.y - 1, 1.3f), c.Solid(1));
        c.Fill(c.Circle(s.x + 2.5f, s.y + 1, 1.1f), c.Solid(2));
    }
}

// Nothing is clipped, so overlap is decided by order alone: the box, then the loose slips, then
// the slides from the lowest to the highest.
void DrawSlides(Canvas &c) {
    // Box of cover slips, top right.
    c.Fill(c.Polygon({{130, 28}, {182, 28}, {192, 16}, {140, 16}}), c.Solid(12));
    c.Fill(c.Polygon({{182, 28}, {192, 16}, {192, 40}, {182, 52}}), c.Solid(5));
    c.Fill(c.Rect(130, 28, 182, 52), c.Vertical(28, 52, 9, 6));
    c.Polyline({{130, 28}, {140, 16}, {192, 16}, {192, 40}, {182, 52}, {130, 52}}, 1, kInk, true);
    c.Polyline({{130, 28}, {182, 28}, {192, 16}}, 1, kInk);
    c.Line({182, 28}, {182, 52}, 1, kInk);
    c.Fill(c.Rect(134, 31, 178, 49), c.Solid(15));
    c.Text(140, 32, "22mm", 2);

    // Loose cover slips.
    const auto coverSlip = [&](Pt centre, float angle) {
        // As in Slide, u and v are the turned axes; the corners are listed in order round the
        // square, 10 units from its centre along each axis.
        const Pt u{std::cos(angle), std::sin(angle)}, v = Perpendicular(u);
        const std::vector<Pt> sq = {centre + u * -10 + v * -10, centre + u * 10 + v * -10,
                                    centre + u * 10 + v * 10, centre + u * -10 + v * 10};
        c.Fill(c.Polygon(sq), c.Solid(13));
        c.Polyline(sq, 0.8f, 7, true);
    };
    coverSlip({156, 86}, 0.3f);
    coverSlip({176, 102}, -0.2f);
    coverSlip({158, 116}, 0.7f);

    // Fanned slides.
    Slide(c, {76, 118}, 0.06f, false);
    Slide(c, {80, 98}, -0.14f, true);
    // The angle is in radians, about -22 degrees. As y grows downwards, a negative angle raises
    // the right end.
    Slide(c, {84, 74}, -0.38f, true);
}

// A cylinder seen from slightly above: the lower ellipse, the straight wall, then the lid's
// ellipse over the top edge. The wall's x range of 29 to 169 is repeated in the shading of the
// parts that continue it.
void DrawCentrifuge(Canvas &c) {
    // Round body seen slightly from above.
    c.Fill(c.Ellipse(99, 126, 70, 14), c.Horizontal(29, 169, 8, 4));
    c.Fill(c.Rect(29, 70, 169, 126), c.Cylinder({29, 0}, {169, 0}, 7, 14));
    // The rounded front below the wall uses the same shading ends and shades as the wall, so no
    // seam shows at y = 126. Restricting it to y from 126 down keeps it off the wall.
    c.Fill(Canvas::Within(c.Ellipse(99, 126, 70, 14), c.Rect(29, 126, 170, 141)),
           c.Cylinder({29, 0}, {169, 0}, 7, 14));
    c.Line({29, 70}, {29, 126}, 1.2f, kInk);
    c.Line({169, 70}, {169, 126}, 1.2f, kInk);
    FrontRim(c, 99, 126, 70.4f, 14.4f, 1.2f, kInk);
    // Feet.
    c.Fill(c.Rect(46, 136, 58, 142), c.Solid(2));
    c.Fill(c.Rect(140, 136, 152, 142), c.Solid(2));

    // Control panel.
    c.Fill(c.RoundRect(56, 94, 142, 122, 4), c.Vertical(94, 122, 4, 2));
    c.RoundRectOutline(56, 94, 142, 122, 4, 1, kInk);
    c.Fill(c.Rect(62, 99, 100, 117), c.Solid(1));
    c.Text(65, 100, "4000", 12);
    Knob(c, 114, 108, 7, 5, 14, kInk);
    Knob(c, 131, 108, 7, 5, 14, kInk);

    // Lid with a window onto the rotor.
    c.Fill(c.Ellipse(99, 70, 70, 20), c.Radial({84, 64}, 80, 15, 9));
    c.EllipseOutline(99, 70, 70, 20, 1.2f, kInk);
    // The window and the rotor are flatter, smaller ellipses laid inside the lid, so each must
    // follow the one around it.
    c.Fill(c.Ellipse(99, 66, 50, 13), c.Radial({90, 62}, 54, 8, 3));
    c.EllipseOutline(99, 66, 50, 13, 1, kInk);
    c.Fill(c.Ellipse(99, 66, 34, 8), c.Radial({94, 64}, 34, 12, 6));
    c.EllipseOutline(99, 66, 34, 8, 1, kInk);
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 4;
        // Eight holes a turn of pi / 4 apart. The circle they sit on is flattened to radii of 25
        // and 5.6 to match the rotor's perspective.
        c.Fill(c.Ellipse(99 + 25 * std::cos(a), 66 + 5.6f * std::sin(a), 3.5f, 1.8f), c.Solid(2));
    }
    c.Fill(c.Ellipse(99, 66, 5, 2), c.Solid(14));
    c.Line({60, 58}, {78, 55}, 1.5f, 15);
    c.Fill(c.RoundRect(90, 86, 108, 91, 2), c.Solid(3));
}

// An oblique box with its back edge shifted by (24, -16), the plate on its top, and the beaker
// standing on the plate. The beaker is opaque paint in glass shades, so its contents have to be
// drawn over it.
void DrawHotPlateStirrer(Canvas &c) {
    // Body: top, right side and front.
    c.Fill(c.Polygon({{24, 94}, {144, 94}, {168, 78}, {48, 78}}), c.Solid(8));
    c.Fill(c.Polygon({{144, 94}, {168, 78}, {168, 120}, {144, 138}}), c.Vertical(78, 138, 4, 2));
    c.Fill(c.Rect(24, 94, 144, 138), c.Vertical(94, 138, 6, 3));
    c.Polyline({{24, 94}, {48, 78}, {168, 78}, {168, 120}, {144, 138}, {24, 138}}, 1.2f, kInk,
               true);
    c.Polyline({{24, 94}, {144, 94}, {168, 78}}, 1, kInk);
    c.Line({144, 94}, {144, 138}, 1, kInk);
    // Ceramic top plate.
    c.Fill(c.Polygon({{36, 92}, {138, 92}, {158, 80}, {56, 80}}),
           c.Linear({56, 80}, {138, 92}, 15, 11));
    c.Polyline({{36, 92}, {138, 92}, {158, 80}, {56, 80}}, 1, 5, true);
    // Controls.
    Knob(c, 48, 110, 8, 4, 13, kInk);
    Knob(c, 118, 110, 8, 4, 13, kInk);
    c.Text(32, 120, "HEAT", 14);
    c.Text(102, 120, "STIR", 14);
    c.Fill(c.Circle(83, 106, 3), c.Solid(15));
    c.EllipseOutline(83, 106, 3, 3, 1, kInk);

    // Glass beaker with stirred liquid and the stirring bar.
    const float cx = 97, top = 26, bottom = 86, r = 24;
    c.Fill(c.Rect(cx - r, top, cx + r, bottom), c.Horizontal(cx - r, cx + r, 14, 13));
    c.Fill(c.Ellipse(cx, bottom, r, 5), c.Solid(13));
    // The liquid reaches from y = 52 to the bottom and covers the empty glass there; the rounded
    // bottom is then painted again in the liquid's shades.
    c.Fill(c.Rect(cx - r, 52, cx + r, bottom), c.Cylinder({cx - r, 0}, {cx + r, 0}, 8, 12));
    c.Fill(c.Ellipse(cx, bottom, r, 5), c.Horizontal(cx - r, cx + r, 10, 7));
    c.Fill(c.Ellipse(cx, 52, r, 5), c.Solid(12));
    // The whirl is a funnel narrowing from 20 units at y = 51 to 3 units at y = 70. It follows the
    // liquid's surface, which would otherwise hide its upper part.
    c.Fill(c.Polygon({{cx - 10, 51}, {cx + 10, 51}, {cx + 1.5f, 70}, {cx - 1.5f, 70}}),
           c.Horizontal(cx - 10, cx + 10, 14, 9));
    c.EllipseOutline(cx, 52, r, 5, 0.8f, 7);
    c.Fill(c.Capsule({cx - 8, 84}, {cx + 8, 84}, 2), c.Solid(2));
    // The glass edges, rim and spout come after the contents, so that the liquid does not paint
    // over the inner half of these lines.
    c.Line({cx - r, top}, {cx - r, bottom}, 1.4f, 6);
    c.Line({cx + r, top}, {cx + r, bottom}, 1.4f, 6);
    FrontRim(c, cx, bottom, r, 5, 1.4f, 6);
    c.EllipseOutline(cx, top, r + 0.7f, 5.5f, 1.4f, 6);
    c.Polyline({{cx - r - 1, top}, {cx - r - 5, top - 3}, {cx - r - 1, top - 2}}, 1.2f, 6);
    // Four graduation marks, at y = 40, 50, 60 and 70, ending 2 units short of the right-hand
    // wall.
    for (int i = 0; i < 4; ++i) {
        const float y = 40 + 10 * static_cast<float>(i);
        c.Line({cx + r - 8, y}, {cx + r - 2, y}, 1, 6);
    }
    c.Line({cx - r + 5, top + 6}, {cx - r + 5, bottom - 4}, 2, 15);
}

// The body is an oblique box with its back edge shifted by (16, -14). The stem, the pan and the
// weight are stacked on it from the bottom up, each hiding the top of the one below.
void DrawBalance(Canvas &c) {
    // Body: top, right side and front with the display and keys.
    c.Fill(c.Polygon({{24, 98}, {160, 98}, {176, 84}, {40, 84}}), c.Solid(13));
    c.Fill(c.Polygon({{160, 98}, {176, 84}, {176, 122}, {160, 138}}), c.Vertical(84, 138, 8, 5));
    c.Fill(c.Rect(24, 98, 160, 138), c.Vertical(98, 138, 12, 9));
    c.Polyline({{24, 98}, {40, 84}, {176, 84}, {176, 122}, {160, 138}, {24, 138}}, 1.2f, kInk,
               true);
    c.Polyline({{24, 98}, {160, 98}, {176, 84}}, 1, kInk);
    c.Line({160, 98}, {160, 138}, 1, kInk);
    c.Fill(c.RoundRect(32, 104, 104, 128, 3), c.Solid(2));
    c.Fill(c.Rect(36, 108, 100, 124), c.Solid(1));
    // Seven characters take 56 units, so from x = 38 the reading ends at 94 and stays inside the
    // window, which ends at 100.
    c.Text(38, 108, "125.40g", 13);
    for (int i = 0; i < 2; ++i) {
        // The two keys begin at 114 and 136 and are 16 wide. Their labels are placed by hand under
        // the centres, 122 and 144, so they have to be moved along with the keys.
        const float x = 114 + 22 * static_cast<float>(i);
        c.Fill(c.RoundRect(x, 108, x + 16, 122, 3), c.Vertical(108, 122, 6, 3));
        c.RoundRectOutline(x, 108, x + 16, 122, 3, 1, kInk);
    }
    c.Text(118, 124, "T", 3);
    c.Text(136, 124, "ON", 3);

    // Weighing pan on its stem.
    c.Fill(c.Rect(94, 76, 104, 92), c.Cylinder({94, 0}, {104, 0}, 3, 10));
    c.RectOutline(94, 76, 104, 92, 1, kInk);
    c.Fill(c.Ellipse(99, 78, 44, 10), c.Vertical(70, 88, 12, 6));
    // A second ellipse 3 units higher makes the pan's upper face; the strip of the first one left
    // showing below it is the rim's thickness.
    c.Fill(c.Ellipse(99, 75, 44, 9), c.Radial({88, 72}, 50, 15, 10));
    c.EllipseOutline(99, 75, 44, 9, 1, kInk);
    FrontRim(c, 99, 78, 44.25f, 9.75f, 1.5f, kInk);

    // Calibration weight on the pan.
    c.Fill(c.Ellipse(99, 72, 16, 4), c.Solid(4));
    c.Fill(c.Rect(83, 40, 115, 72), c.Cylinder({83, 0}, {115, 0}, 5, 15));
    // The lower ellipse repeats the wall's shading, giving the weight a rounded foot without a
    // visible joint.
    c.Fill(c.Ellipse(99, 72, 16, 4), c.Cylinder({83, 0}, {115, 0}, 5, 15));
    c.Fill(c.Ellipse(99, 40, 16, 4), c.Solid(13));
    c.Line({83, 40}, {83, 72}, 1, kInk);
    c.Line({115, 40}, {115, 72}, 1, kInk);
    FrontRim(c, 99, 72, 16, 4, 1, kInk);
    c.EllipseOutline(99, 40, 16, 4, 1, kInk);
    c.Fill(c.Rect(94, 28, 104, 40), c.Cylinder({94, 0}, {104, 0}, 5, 15));
    c.RectOutline(94, 28, 104, 40, 1, kInk);
    c.Fill(c.Ellipse(99, 26, 9, 5), c.Radial({96, 24}, 10, 15, 7));
    c.EllipseOutline(99, 26, 9, 5, 1, kInk);
    // Three characters are 24 units wide, so starting at 87 centres them on the weight's axis at
    // 99.
    c.Text(87, 50, "200", 3);
}

// The order from back to front is rear rail, tubes, upper shelf, uprights and base. The shelf
// crosses the tubes and the base covers their round ends, which reach down to y = 131.
void DrawTestTubeRack(Canvas &c) {
    // Back rail, tubes, then the front of the rack over them.
    c.Fill(c.Rect(24, 36, 174, 44), c.Solid(6));
    c.RectOutline(24, 36, 174, 44, 1, kInk);
    // The y of the liquid's surface in each tube; a larger value means less liquid. This table and
    // the next need one entry for each of the six tubes.
    constexpr std::array<float, 6> liquid = {78, 92, 84, 100, 108, 88};
    // The darker shade of each liquid. 3 and 5 are added to it below, so an entry must not exceed
    // 10 to stay within the 16 attributes.
    constexpr std::array<int, 6> liquidShade = {4, 7, 2, 6, 8, 3};
    for (int i = 0; i < 6; ++i) {
        // Tubes stand 23 apart, at x = 42, 65, 88, 111, 134 and 157. The loop for the shelf's
        // holes repeats the same formula and has to be kept in step.
        const float x = 42 + 23 * static_cast<float>(i), r = 7;
        // The third tube has a stopper and starts lower, so that its rim at y = 30 is hidden
        // behind the stopper, which covers 18 to 32.
        const float top = i == 2 ? 30 : 22, bottom = 124;
        c.Fill(c.Rect(x - r, top, x + r, bottom), c.Horizontal(x - r, x + r, 14, 13));
        c.Fill(c.Circle(x, bottom, r), c.Solid(13));
        c.Fill(c.Rect(x - r, liquid[i], x + r, bottom),
               c.Cylinder({x - r, 0}, {x + r, 0}, liquidShade[i], liquidShade[i] + 5));
        // Just the lower half of the disc is filled, with the same shading as the column above, so
        // that the two join and the disc's upper half does not paint over the column.
        c.Fill(Canvas::Within(c.Circle(x, bottom, r), c.Rect(x - r, bottom, x + r, bottom + r)),
               c.Cylinder({x - r, 0}, {x + r, 0}, liquidShade[i], liquidShade[i] + 5));
        c.Fill(c.Ellipse(x, liquid[i], r, 2), c.Solid(liquidShade[i] + 3));
        c.Line({x - r, top}, {x - r, bottom}, 1.2f, 6);
        c.Line({x + r, top}, {x + r, bottom}, 1.2f, 6);
        FrontRim(c, x, bottom, r, r, 1.2f, 6);
        c.EllipseOutline(x, top, r + 1, 2.5f, 1.2f, 6);
        c.Line({x - r + 3, top + 4}, {x - r + 3, bottom - 2}, 1.4f, 15);
        if (i == 2) {
            c.Fill(c.RoundRect(x - r + 0.5f, 18, x + r - 0.5f, 32, 2),
                   c.Horizontal(x - r, x + r, 5, 2));
            c.RoundRectOutline(x - r + 0.5f, 18, x + r - 0.5f, 32, 2, 1, kInk);
        }
    }
    c.Fill(c.Polygon({{20, 54}, {178, 54}, {184, 46}, {26, 46}}), c.Solid(12));
    c.Fill(c.Rect(20, 54, 178, 64), c.Vertical(54, 64, 9, 6));
    c.Polyline({{20, 54}, {26, 46}, {184, 46}, {184, 56}, {178, 64}, {20, 64}}, 1.2f, kInk, true);
    c.Line({20, 54}, {178, 54}, 1, kInk);
    c.Line({178, 54}, {184, 46}, 1, kInk);
    c.Line({178, 54}, {178, 64}, 1, kInk);
    for (int i = 0; i < 6; ++i) {
        const float x = 42 + 23 * static_cast<float>(i);
        // One dark opening per tube on the shelf's top face, drawn after the shelf and moved 1
        // unit to the right to follow its slant.
        c.Fill(c.Ellipse(x + 1, 50, 8, 2), c.Solid(4));
    }
    // Uprights and base.
    c.Fill(c.Rect(20, 64, 28, 132), c.Horizontal(20, 28, 10, 6));
    c.RectOutline(20, 64, 28, 132, 1, kInk);
    c.Fill(c.Rect(170, 64, 178, 132), c.Horizontal(170, 178, 10, 6));
    c.RectOutline(170, 64, 178, 132, 1, kInk);
    c.Fill(c.Polygon({{14, 134}, {184, 134}, {190, 128}, {20, 128}}), c.Solid(11));
    c.Fill(c.Rect(14, 134, 184, 142), c.Vertical(134, 142, 7, 4));
    c.Polyline({{14, 134}, {20, 128}, {190, 128}, {190, 136}, {184, 142}, {14, 142}}, 1.2f, kInk,
               true);
    c.Line({14, 134}, {184, 134}, 1, kInk);
    c.Line({184, 134}, {190, 128}, 1, kInk);
}

// A closed petri dish seen from above at an angle: bottom rim at y, height h.
void PetriDish(Canvas &c, float cx, float y, float rx, float ry, float h, int fill) {
    // The bottom, the wall and the front rim come first; the upper ellipse at y - h then hides the
    // wall's straight top edge. fill is the attribute the lid's shading reaches at its outer part.
    c.Fill(c.Ellipse(cx, y, rx, ry), c.Horizontal(cx - rx, cx + rx, 12, 8));
    c.Fill(c.Rect(cx - rx, y - h, cx + rx, y), c.Cylinder({cx - rx, 0}, {cx + rx, 0}, 8, 14));
    FrontRim(c, cx, y, rx, ry, 1.4f, 6);
    c.Line({cx - rx, y - h}, {cx - rx, y}, 1.2f, 6);
    c.Line({cx + rx, y - h}, {cx + rx, y}, 1.2f, 6);
    c.Fill(c.Ellipse(cx, y - h, rx, ry),
           c.Radial({cx - rx * 0.3f, y - h - ry * 0.3f}, rx, 15, fill));
    c.EllipseOutline(cx, y - h, rx, ry, 1.2f, 6);
    c.Line({cx - rx * 0.6f, y - h - ry * 0.35f}, {cx - rx * 0.2f, y - h - ry * 0.6f}, 1.5f, 15);
}

void DrawPetriDishes(Canvas &c) {
    // Stack of closed dishes.
    for (int i = 0; i < 5; ++i) {
        // The stack is built from the bottom up, at y = 132, 121, 110, 99 and 88, so each dish
        // covers part of the lid below. Dishes are 8 high and 11 apart, which leaves 3 units
        // between them.
        PetriDish(c, 58, 132 - 11 * static_cast<float>(i), 38, 10, 8, 12);
    }
    // Lid leaning behind the open dish.
    c.Fill(c.Ellipse(146, 78, 38, 24), c.Radial({138, 70}, 44, 15, 12));
    c.EllipseOutline(146, 78, 38, 24, 1.4f, 6);
    c.EllipseOutline(146, 78, 34, 21, 0.8f, 9);
    // Open dish with agar and colonies.
    c.Fill(c.Ellipse(140, 122, 44, 13), c.Solid(8));
    c.Fill(c.Rect(96, 114, 184, 122), c.Cylinder({96, 0}, {184, 0}, 7, 13));
    FrontRim(c, 140, 122, 44, 13, 1.4f, 6);
    c.Line({96, 114}, {96, 122}, 1.2f, 6);
    c.Line({184, 114}, {184, 122}, 1.2f, 6);
    c.Fill(c.Ellipse(140, 114, 44, 13), c.Solid(14));
    // The agar is 4 units narrower than the opening on either side, so a ring of the light ellipse
    // beneath stays visible as the dish's wall.
    c.Fill(c.Ellipse(140, 115, 40, 11), c.Radial({132, 112}, 44, 12, 9));
    c.EllipseOutline(140, 114, 44, 13, 1.2f, 6);
    // Each entry is the x, y and radius of a colony in the item's coordinates. All centres lie on
    // the agar, an ellipse about (140, 115) with radii 40 and 11; nothing clips those placed
    // elsewhere.
    constexpr std::array<std::array<float, 3>, 14> colonies = {{{118, 112, 3},
                                                                {126, 108, 2},
                                                                {134, 116, 4},
                                                                {146, 110, 2.5f},
                                                                {154, 118, 3},
                                                                {162, 112, 2},
                                                                {142, 121, 2},
                                                                {128, 120, 2.5f},
                                                                {150, 106, 1.5f},
                                                                {170, 116, 2.5f},
                                                                {112, 117, 1.5f},
                                                                {158, 122, 1.5f},
                                                                {138, 106, 1.8f},
                                                                {166, 108, 1.5f}}};
    for (const auto &col : colonies) {
        // Colonies are flattened to 0.6 of their width, as the dish is seen at an angle. The
        // smaller ellipse is a highlight, moved up and to the left in proportion to the colony's
        // radius.
        c.Fill(c.Ellipse(col[0], col[1], col[2], col[2] * 0.6f), c.Solid(4));
        c.Fill(c.Ellipse(col[0] - col[2] * 0.3f, col[1] - col[2] * 0.2f, col[2] * 0.4f,
                         col[2] * 0.25f),
               c.Solid(9));
    }
}

// An adjustable pipette standing upright with its top at y = 10; button shade tells the size.
void Pipette(Canvas &c, float x, float scale, int buttonShade) {
    // Scales heights about y = 10, so all pipettes hang from the same top. Widths are not scaled.
    // At 0.92 the end of the tip, 138, comes to 10 + 128 * 0.92 = 127.76.
    const auto y = [&](float v) { return 10 + (v - 10) * scale; };
    // The lighter side is 3 attributes above buttonShade, which must therefore not exceed 12.
    c.Fill(c.RoundRect(x - 5, y(10), x + 5, y(20), 3),
           c.Horizontal(x - 5, x + 5, buttonShade + 3, buttonShade));
    c.RoundRectOutline(x - 5, y(10), x + 5, y(20), 3, 1, kInk);
    c.Fill(c.Rect(x - 2, y(20), x + 2, y(28)), c.Solid(9));
    c.RectOutline(x - 2, y(20), x + 2, y(28), 0.8f, kInk);
    // Finger rest and tip ejector button.
    c.Fill(c.Polygon({{x - 9, y(32)}, {x - 18, y(37)}, {x - 17, y(44)}, {x - 9, y(44)}}),
           c.Solid(10));
    c.Polyline({{x - 9, y(32)}, {x - 18, y(37)}, {x - 17, y(44)}, {x - 9, y(44)}}, 1, kInk, true);
    c.Fill(c.RoundRect(x + 7, y(30), x + 14, y(40), 2), c.Solid(5));
    c.RoundRectOutline(x + 7, y(30), x + 14, y(40), 2, 1, kInk);
    // Handle with the volume window.
    c.Fill(c.RoundRect(x - 9, y(28), x + 9, y(88), 5), c.Cylinder({x - 9, 0}, {x + 9, 0}, 8, 15));
    c.RoundRectOutline(x - 9, y(28), x + 9, y(88), 5, 1.1f, kInk);
    c.Fill(c.Rect(x - 4, y(52), x + 4, y(72)), c.Solid(2));
    // Three bars stand for the digits, at heights 56, 62 and 68 within the window's 52 to 72.
    for (int i = 0; i < 3; ++i) {
        c.Line({x - 2, y(56 + 6 * static_cast<float>(i))},
               {x + 2, y(56 + 6 * static_cast<float>(i))}, 1.2f, 13);
    }
    // Shaft, ejector sleeve and a clear tip.
    const std::vector<Pt> shaft = {
        {x - 6, y(88)}, {x + 6, y(88)}, {x + 3, y(114)}, {x - 3, y(114)}};
    c.Fill(c.Polygon(shaft), c.Cylinder({x - 6, 0}, {x + 6, 0}, 7, 14));
    c.Polyline(shaft, 1, kInk, true);
    c.Line({x - 5, y(94)}, {x + 5, y(94)}, 1, kInk);
    const std::vector<Pt> tip = {
        {x - 3.5f, y(112)}, {x + 3.5f, y(112)}, {x + 0.8f, y(138)}, {x - 0.8f, y(138)}};
    // The tip begins at 112, 2 units above the end of the shaft, and is drawn after it, so it
    // appears pushed over the shaft.
    c.Fill(c.Polygon(tip), c.Solid(13));
    c.Polyline(tip, 0.8f, 7, true);
}

void DrawPipettes(Canvas &c) {
    // Stand: rail, post and foot.
    c.Fill(c.RoundRect(34, 30, 158, 37, 2), c.Vertical(30, 37, 9, 3));
    c.RoundRectOutline(34, 30, 158, 37, 2, 1, kInk);
    c.Fill(c.Rect(36, 37, 44, 134), c.Horizontal(36, 44, 10, 3));
    c.RectOutline(36, 37, 44, 134, 1, kInk);
    c.Fill(c.RoundRect(20, 132, 84, 142, 3), c.Vertical(132, 142, 7, 2));
    c.RoundRectOutline(20, 132, 84, 142, 3, 1, kInk);

    // The pipettes follow the stand and so hang in front of its rail. They are 32 apart and differ
    // in length scale and button shade.
    Pipette(c, 70, 0.92f, 2);
    Pipette(c, 102, 0.98f, 6);
    Pipette(c, 134, 0.86f, 10);

    // Box of tips with its lid open.
    c.Fill(c.Polygon({{156, 96}, {190, 96}, {196, 64}, {162, 68}}),
           c.Linear({162, 68}, {190, 96}, 14, 11));
    c.Polyline({{156, 96}, {190, 96}, {196, 64}, {162, 68}}, 1, 7, true);
    c.Fill(c.Polygon({{150, 106}, {186, 106}, {194, 96}, {158, 96}}), c.Solid(12));
    c.Fill(c.Polygon({{186, 106}, {194, 96}, {194, 128}, {186, 138}}), c.Solid(4));
    c.Fill(c.Rect(150, 106, 186, 138), c.Vertical(106, 138, 8, 5));
    c.Polyline({{150, 106}, {158, 96}, {194, 96}, {194, 128}, {186, 138}, {150, 138}}, 1, kInk,
               true);
    c.Polyline({{150, 106}, {186, 106}, {194, 96}}, 1, kInk);
    c.Line({186, 106}, {186, 138}, 1, kInk);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 5; ++col) {
            // Rows lie 3 units apart and each row further back moves 2.4 to the right. That is the
            // slant of the box's top face, which shifts by 8 over a depth of 10.
            const float px =
                155 + 6.5f * static_cast<float>(col) + 2.4f * static_cast<float>(2 - row);
            const float py = 99 + 3 * static_cast<float>(row);
            c.Fill(c.Ellipse(px, py, 1.8f, 0.9f), c.Solid(2));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Pages

struct Item {
    // The pointer is not owned; the pages pass string literals, which live as long as the program.
    const char *caption;
    // Draws in local coordinates through the canvas's view, which DrawPanel sets and restores
    // around the call. It must leave the view and the font as it found them or restore them.
    void (*draw)(Canvas &);
};

// The item's box of 198 plus a frame of 2 on each side.
constexpr int kPanelWidth = 202;
// The item's 147, the caption strip's 20 and the frame's 2 above and below: 171 in all.
constexpr int kPanelHeight = 171;
// Columns repeat every 211, leaving a gap of 9. The last panel ends at 632, which gives the same
// margin of 8 as on the left.
constexpr std::array<int, 3> kPanelX = {8, 219, 430};
// The upper row ends at 219 and the lower at 416; with the shadow's 4 units it reaches 420, just
// above the footer text at 424.
constexpr std::array<int, 2> kPanelY = {48, 245};
constexpr int kCaptionHeight = 20;

void DrawPanel(Canvas &c, int number, const Item &item, int x, int y) {
    const float x1 = static_cast<float>(x + kPanelWidth), y1 = static_cast<float>(y + kPanelHeight);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The shadow is a copy of the panel moved by 4 units, so the panel drawn next leaves a strip
    // of it on the right and below.
    c.Fill(c.Rect(fx + 4, fy + 4, x1 + 4, y1 + 4), c.Solid(5)); // drop shadow
    c.Fill(c.Rect(fx, fy, x1, y1), c.Solid(15));
    c.Fill(c.Rect(fx + 2, y1 - 2 - kCaptionHeight, x1 - 2, y1 - 2), c.Vertical(y1 - 22, y1, 4, 2));
    c.RectOutline(fx, fy, x1, y1, 2, kInk);

    const View saved = c.view;
    // Local (0, 0) becomes the corner inside the frame. The view does not clip, so an item drawing
    // outside its 198 x 147 box would spill over the frame or onto the caption.
    c.view = {fx + 2, fy + 2, 1};
    item.draw(c);
    // The view has to be restored before the caption and badge, which are placed in page
    // coordinates.
    c.view = saved;

    // Two units down centres the 16 high text in the strip of 20.
    c.TextCentred((fx + x1) / 2, y1 - 2 - kCaptionHeight + 2, item.caption, 15);
    const float bx = fx + 17, by = fy + 17;
    // The badge is drawn after the item and covers whatever lies there: a shadow, a dark disc of
    // radius 14 and a shaded one of 12, which leaves a ring of 2.
    c.Fill(c.Circle(bx + 1.5f, by + 1.5f, 14), c.Solid(8));
    c.Fill(c.Circle(bx, by, 14), c.Solid(kInk));
    c.Fill(c.Circle(bx, by, 12), c.Radial({bx - 4, by - 4}, 16, 6, 2));
    // Works for numbers 1 to 9; the digit is made by adding to '0', so 10 would give a colon.
    const std::string digit(1, static_cast<char>('0' + number));
    // At scale 1.5 the digit's cell is 12 x 24, so half of that is taken off to centre it on the
    // badge.
    c.Text(bx - 6, by - 12, digit, 15, 1.5f);
}

void DrawCataloguePage(Canvas &c, int pageNumber, const char *title,
                       const std::array<Item, 6> &items) {
    // Covers the whole page, though the shading starts at 42, as the title bar hides what is
    // above.
    c.Fill(c.Rect(0, 0, 640, 480), c.Vertical(42, 480, 10, 8));

    // Title bar.
    c.Fill(c.Rect(0, 0, 640, 42), c.Vertical(0, 42, 3, 1));
    c.Fill(c.Rect(0, 42, 640, 44), c.Solid(12));
    c.TextShadowed(12, 9, "ORLAVE MICROSCOPES & EQUIPMENT", 15, 0, 1.5f, 2);
    // Right-aligned to x = 632, the right edge of the last column of panels.
    c.Text(632 - Canvas::TextWidth(title), 5, title, 14);
    const std::string pageLine = "Catalogue page " + std::to_string(pageNumber);
    c.Text(632 - Canvas::TextWidth(pageLine), 21, pageLine, 10);

    for (int i = 0; i < 6; ++i) {
        // The remainder gives the column and the quotient the row: i = 4 is panel 5, in the middle
        // column (219) of the lower row (245).
        DrawPanel(c, i + 1, items[i], kPanelX[i % 3], kPanelY[i / 3]);
    }

    // Footer.
    c.Text(320 - Canvas::TextWidth(
                     "All prices in GBP excluding VAT and carriage - see details for codes") /
                     2,
           424, "All prices in GBP excluding VAT and carriage - see details for codes", 2);
    c.Fill(c.Rect(0, 446, 640, 448), c.Solid(12));
    c.Fill(c.Rect(0, 448, 640, 480), c.Vertical(448, 480, 1, 3));
    c.TextCentred(320, 456, "Press 1-6 for details, PgUp/PgDn to turn, Esc to order", 15);
}

void DrawCover(Canvas &c) {
    // The top rows stay dark: the picture is shown right under the top line of the frame drawn
    // about it, and the dark strip matches the gap the frame leaves on the other sides.
    constexpr float top = 7;
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    // Paints the whole cover black, and the strip above top is left untouched by the fills that
    // follow.
    c.Fill(c.Rect(0, 0, w, h), c.Solid(0));

    // Dark band with the name.
    c.Fill(c.Rect(0, top, w, 164), c.Vertical(top, 164, 1, 4));
    c.TextShadowed(26, top + 12, "ORLAVE", 15, 0, 6.5f, 4);
    // The six letters of the name at scale 6.5 are 52 wide each, so 26 + 6 * 52 is where they end
    // and 16 more is the gap. Changing the name or its scale means changing this start here and in
    // the two lines after it.
    c.Fill(c.Rect(26 + 6 * 52 + 16, top + 40, w - 26, top + 44), c.Solid(12));
    c.Text(26 + 6 * 52 + 16, top + 52, "INSTRUMENTS", 13, 2);
    c.Text(26 + 6 * 52 + 16, top + 88, "Est. 1961", 10, 1);
    c.TextShadowed(24, top + 120, "Microscopes & Laboratory Equipment", 14, 0, 1.6f, 2);
    c.Fill(c.Rect(0, 164, w, 167), c.Solid(12));

    // Lit studio background below.
    c.Fill(c.Rect(0, 167, w, h), c.Radial({430, 300}, 380, 15, 10));
    // The soft shadow under the microscope. The base's lower edge at local y = 140 comes to 187 +
    // 1.75 * 140 = 432, the centre of this ellipse, so it has to move with the view set below.
    c.Fill(c.Ellipse(432, 432, 130, 14), c.Radial({432, 432}, 130, 8, 14));

    // Text on the left.
    c.TextShadowed(28, 190, "CATALOGUE", 2, 11, 3, 2);
    c.TextShadowed(28, 244, "1995", 1, 11, 4.5f, 3);
    constexpr std::array<const char *, 5> ranges = {
        "* Compound & stereo microscopes", "* Illuminators, camera adapters",
        "* Centrifuges, stirrers, balances", "* Glassware & consumables", "* Service & spares"};
    for (size_t i = 0; i < ranges.size(); ++i) {
        // Lines are 18 apart, so the five run from y = 330 to 402 and stay clear of the rule at
        // 428.
        c.Text(30, 330 + 18 * static_cast<float>(i), ranges[i], 2);
    }
    c.Fill(c.Rect(28, 428, 240, 430), c.Solid(6));
    c.Text(28, 434, "Quality instruments at economic prices", 4);

    // The microscope.
    const View saved = c.view;
    // At 1.75 the outlines get thicker as well, since their widths pass through the same view.
    c.view = {257, 187, 1.75f};
    DrawCompoundMicroscope(c);
    c.view = saved;
}

// ---------------------------------------------------------------------------------------------
// Output

void WritePng(const std::string &path, int width, int height, const std::vector<uint8_t> &pixels) {
    // pixels must hold width * height attributes in row order, as Resolve returns them.
    png::Image frame;
    frame.width = width;
    frame.height = height;
    frame.indexed = true;
    frame.pixels = pixels;
    for (int a = 0; a < kAttributeCount; ++a) {
        const auto level = static_cast<uint8_t>(GreyLevel(a));
        // Entries are added in attribute order, so a pixel's value is its index in the palette.
        // Equal red, green and blue on the 6-bit scale make a grey, which ScaleColour converts to
        // the type the palette holds.
        frame.palette.push_back(pc::ScaleColour(pc::Rgb6{level, level, level}));
    }
    // A failed write becomes an exception, which lets the drawing code go without checks and ends
    // the run in main.
    if (const auto written = host::WriteFileAtomically(path, png::EncodePng(frame)); !written) {
        throw std::runtime_error(written.Error());
    }
}

// Resolves the finished canvas and writes it; the message is printed only after the write has
// succeeded, as WritePng throws otherwise.
void Save(const Canvas &c, const std::string &path) {
    WritePng(path, c.Width(), c.Height(), c.Resolve());
    std::printf("wrote %s (%d x %d)\n", path.c_str(), c.Width(), c.Height());
}

} // namespace

int main(int argc, char **argv) {
    std::string outDir = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::printf("usage: %s [OUTDIR]\n", argv[0]);
            return 0;
        } else {
            // The last argument wins if several are given, and anything other than the two help
            // options is taken as the directory, even with a leading dash.
            outDir = std::string(arg);
        }
    }
    try {
        // Loaded once and shared. It is declared before the canvases, which hold plain pointers to
        // it, so it outlives them.
        const Font font = LoadFont();

        // The cover is smaller than the 640 x 480 pages, and DrawCover takes its width and height
        // from the canvas for the backgrounds.
        Canvas cover(592, 456, 0);
        cover.font = &font;
        DrawCover(cover);
        Save(cover, outDir + "/page0.png");

        Canvas page1(640, 480, 15);
        page1.font = &font;
        // The order of the items gives their numbers, 1 to 6, running along the upper row and then
        // the lower one.
        DrawCataloguePage(page1, 1, "MICROSCOPES & ACCESSORIES",
                          {{{"Compound Microscope", DrawCompoundMicroscope},
                            {"Binocular Microscope", DrawBinocularMicroscope},
                            {"Stereo Microscope", DrawStereoMicroscope},
                            {"Cold Light Illuminator", DrawIlluminator},
                            {"Video Camera Adapter", DrawCameraAdapter},
                            {"Slides & Cover Slips", DrawSlides}}});
        Save(page1, outDir + "/page1.png");

        Canvas page2(640, 480, 15);
        page2.font = &font;
        DrawCataloguePage(page2, 2, "LABORATORY EQUIPMENT",
                          {{{"Bench Centrifuge", DrawCentrifuge},
                            {"Hot Plate Stirrer", DrawHotPlateStirrer},
                            {"Precision Balance", DrawBalance},
                            {"Test Tubes & Rack", DrawTestTubeRack},
                            {"Petri Dish Set", DrawPetriDishes},
                            {"Micropipette Set", DrawPipettes}}});
        Save(page2, outDir + "/page2.png");
    } catch (const std::exception &e) {
        // The first failure stops the run with exit code 1; pictures saved before it are left in
        // place.
        std::fprintf(stderr, "draw_pages: %s\n", e.what());
        return 1;
    }
    return 0;
}
