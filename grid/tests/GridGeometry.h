#pragma once

#include "grid/LGridRow.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// Where the geometry puts every row and column of a grid's data, worked out independently of the
// grid: columns and rows of the given sizes with 1-point lines between them (half of each line on
// either side), a border of 1.5 and, with several sections, a 30-point header above each
// section's rows. The placeholder row of an empty section has no height of its own.
struct GridGeometry {
    static constexpr double kBorder = 1.5;
    static constexpr double kHeader = 30;

    std::vector<double> columnLeft;
    std::vector<double> columnWidth;
    // Per section, per row (an empty section has one placeholder row).
    std::vector<std::vector<double>> rowTop;
    std::vector<std::vector<double>> rowHeight;
    std::vector<bool> collapsed;
    double contentWidth { 0 };
    double contentHeight { 0 };

    // `columnSizes` holds each column's width without lines; `rowSize` answers a row's height
    // without lines.
    static GridGeometry of(const std::vector<double>& columnSizes, const std::vector<int32_t>& rows,
        const std::vector<bool>& collapsed, const std::function<double(LGridRow)>& rowSize)
    {
        GridGeometry g;
        g.collapsed = collapsed;
        auto columns = static_cast<int32_t>(columnSizes.size());
        auto vertical = [&](int32_t c) { return c < 0 || c >= columns - 1 ? 0.0 : 1.0; };
        double x = kBorder;
        for (int32_t c = 0; c < columns; ++c) {
            double width = columnSizes[static_cast<size_t>(c)] + vertical(c - 1) / 2 + vertical(c) / 2;
            g.columnLeft.push_back(x);
            g.columnWidth.push_back(width);
            x += width;
        }
        g.contentWidth = x + kBorder;
        auto sections = static_cast<int32_t>(rows.size());
        auto count = [&](int32_t s) { return std::max(rows[static_cast<size_t>(s)], 1); };
        auto horizontal = [&](int32_t i, int32_t s) {
            if (i < 0 || s < 0 || rows[static_cast<size_t>(s)] == 0 || (s == sections - 1 && i >= count(s) - 1))
                return 0.0;
            return 1.0;
        };
        double y = kBorder;
        double header = sections > 1 ? kHeader : 0;
        for (int32_t s = 0; s < sections; ++s) {
            y += header;
            std::vector<double> tops;
            std::vector<double> heights;
            for (int32_t i = 0; i < count(s); ++i) {
                LGridRow previous = i > 0 ? LGridRowMake(i - 1, s)
                    : s == 0              ? LGridRowMake(0, 0)
                                          : LGridRowMake(count(s - 1) - 1, s - 1);
                double base = rows[static_cast<size_t>(s)] == 0 ? 0.0 : rowSize(LGridRowMake(i, s));
                double height = base + horizontal(i, s) / 2 + horizontal(previous.index, previous.section) / 2;
                tops.push_back(y);
                heights.push_back(height);
                if (!collapsed[static_cast<size_t>(s)])
                    y += height;
            }
            g.rowTop.push_back(tops);
            g.rowHeight.push_back(heights);
        }
        g.contentHeight = y + kBorder;
        return g;
    }

    int32_t sections() const { return static_cast<int32_t>(rowTop.size()); }
    int32_t columns() const { return static_cast<int32_t>(columnLeft.size()); }
    int32_t rowsIn(int32_t s) const { return static_cast<int32_t>(rowTop[static_cast<size_t>(s)].size()); }
    bool exists(LGridRow r) const
    {
        return r.section >= 0 && r.section < sections() && r.index >= 0 && r.index < rowsIn(r.section);
    }
    double top(LGridRow r) const { return rowTop[static_cast<size_t>(r.section)][static_cast<size_t>(r.index)]; }
    double height(LGridRow r) const { return rowHeight[static_cast<size_t>(r.section)][static_cast<size_t>(r.index)]; }
    // Every row of the expanded sections, in order, with its absolute index.
    std::vector<std::pair<LGridRow, int32_t>> shownRows() const
    {
        std::vector<std::pair<LGridRow, int32_t>> result;
        int32_t absolute = 0;
        for (int32_t s = 0; s < sections(); ++s) {
            for (int32_t i = 0; i < rowsIn(s); ++i, ++absolute) {
                if (!collapsed[static_cast<size_t>(s)])
                    result.emplace_back(LGridRowMake(i, s), absolute);
            }
        }
        return result;
    }
};
