// The rain radar's tiles: smooth rain cells laid on the map in web-map coordinates.
#include "servicesim/SimDrawing.h"
#include "servicesim/SimPictures.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace SimPictures {

namespace {

// A rain cell: an elliptical bell of rain over the map, in web-map units (the world is 1 wide).
struct Cell {
    double u, v; // centre
    double cosTurn, sinTurn; // its long axis
    double long2, short2; // twice the squared widths along and across it
    double peak;
    double reach; // beyond this distance from the centre its rain is negligible
};

// Rain rates where the radar's colours change, in the field's units, and the colours (RGBA).
struct Level {
    double from;
    uint32_t colour;
};
constexpr Level kLevels[] = {
    { 1.7, 0xE0321ECCu }, // very heavy: red
    { 1.2, 0xF2D024CCu }, // heavy: yellow
    { 0.75, 0x2EB84BCCu }, // moderate: green
    { 0.3, 0x4A90E2CCu }, // light: blue
};

double webMapV(double latitude)
{
    double phi = latitude * M_PI / 180.0;
    return (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / M_PI) / 2.0;
}

Cell makeCell(double u, double v, double turn, double along, double across, double peak)
{
    return { u, v, std::cos(turn), std::sin(turn), 2 * along * along, 2 * across * across, peak, 3.5 * along };
}

// Rain systems scattered over the area, each a broad band of light rain with a few heavier cells
// inside it.
std::vector<Cell> cellsFor(const std::string& chartName, double west, double north, double width, double height)
{
    Drawing::Dice dice(static_cast<uint64_t>(Drawing::hashOf(chartName, 7)) << 32 | Drawing::hashOf(chartName, 8));
    const double size = std::min(width, height);
    std::vector<Cell> cells;
    // One system in most squares of an 8 x 10 grid over the area, so the rain is spread over it.
    for (int square = 0; square < 80; ++square) {
        if (dice.unit() < 0.35)
            continue;
        double u = west + width * (square % 8 + dice.between(0.2, 0.8)) / 8;
        double v = north + height * (square / 8 + dice.between(0.2, 0.8)) / 10;
        double turn = dice.between(0, M_PI);
        double along = size * dice.between(0.035, 0.07), across = along * dice.between(0.35, 0.65);
        cells.push_back(makeCell(u, v, turn, along, across, dice.between(0.7, 1.0)));
        int heavier = 2 + dice.below(4);
        for (int i = 0; i < heavier; ++i) {
            double a = along * dice.between(-0.9, 0.9), b = across * dice.between(-0.7, 0.7);
            double cu = u + a * std::cos(turn) - b * std::sin(turn), cv = v + a * std::sin(turn) + b * std::cos(turn);
            double width = along * dice.between(0.12, 0.3);
            cells.push_back(
                makeCell(cu, cv, dice.between(0, M_PI), width, width * dice.between(0.6, 1.0), dice.between(0.5, 1.1)));
        }
    }
    return cells;
}

} // namespace

SimImages::Bitmap rainRadarTile(const std::string& chartName, const ChartArea& area, int z, int x, int y)
{
    const double west = (area.west + 180.0) / 360.0, east = (area.east + 180.0) / 360.0;
    const double north = webMapV(area.north), south = webMapV(area.south);
    const std::vector<Cell> all = cellsFor(chartName, west, north, east - west, south - north);

    // A pixel's corner in web-map units: powers of two divide exactly, so a tile and its deeper
    // tiles compute the same point.
    const int shift = -(z + 8);
    auto at = [&](int tile, int pixel) { return std::ldexp(static_cast<double>(tile) * 256.0 + pixel, shift); };
    const double left = at(x, 0), right = at(x, 256), top = at(y, 0), bottom = at(y, 256);
    std::vector<Cell> near;
    for (const Cell& cell : all) {
        if (cell.u + cell.reach > left && cell.u - cell.reach < right && cell.v + cell.reach > top
            && cell.v - cell.reach < bottom)
            near.push_back(cell);
    }

    SimImages::Bitmap bitmap { 256, 256, std::vector<uint32_t>(256 * 256, 0u) };
    // Ragged edges: a gentle ripple over the map, a few ripples across a rain system.
    const double ripple = 2 * M_PI / ((east - west) * 0.09);
    for (int py = 0; py < 256; ++py) {
        const double v = at(y, py);
        if (v < north || v >= south)
            continue;
        for (int px = 0; px < 256; ++px) {
            const double u = at(x, px);
            if (u < west || u >= east)
                continue;
            double rain = 0;
            for (const Cell& cell : near) {
                double du = u - cell.u, dv = v - cell.v;
                double a = du * cell.cosTurn + dv * cell.sinTurn, b = dv * cell.cosTurn - du * cell.sinTurn;
                rain += cell.peak * std::exp(-(a * a / cell.long2 + b * b / cell.short2));
            }
            // The ripple below moves the rain by a fifth at most.
            if (rain < kLevels[std::size(kLevels) - 1].from / 1.2)
                continue;
            rain *= 1.0 + 0.12 * std::sin(u * ripple) * std::sin(v * ripple * 1.3)
                + 0.08 * std::sin((u + v) * ripple * 2.1 + 1.0);
            for (const Level& level : kLevels) {
                if (rain >= level.from) {
                    bitmap.pixels[static_cast<size_t>(py) * 256 + px] = level.colour;
                    break;
                }
            }
        }
    }
    return bitmap;
}

} // namespace SimPictures
