#pragma once

#include "grid/LGridRow.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Where measuring the rows again after a client reload stands, and the sums of rows that stand in
// for their heights meanwhile. A client reload keeps the heights the rows had, and each stands for
// its row's height until the row is measured again, a run at a time from the top: the rows before
// the position (`section()`, `row()`) were measured since, those from it on wait. A section whose
// rows no section object keeps has only their sum kept (`keepSum`, kept whether or not rows wait,
// for a later reload to stand in for them); measuring its rows again sums them (`addToSum`) and
// the sum replaces the kept one once the last is in, unless something measures the section whole
// first (`sectionMeasuredWhole`), which leaves nothing of it waiting. The grid asks it and tells it
// what was measured; it asks nothing itself. Plain value type, main thread only.
class LGridRemeasuring {
public:
    // Rows wait from the top, measured for row geometry `generation`.
    void start(uint64_t generation);
    // Nothing waits any more (measured, or all to be measured anyway: the row geometry changed,
    // the data source or the grid's size went).
    void stop() { m_active = false; }
    bool active() const { return m_active; }
    // Whether rows still wait for row geometry `generation`; measuring stops for any other.
    bool goesOnFor(uint64_t generation);

    // The first row that waits (while `active()`).
    int32_t section() const { return m_section; }
    int32_t row() const { return m_row; }
    // Whether row `row` was measured since the reload (rows wait from the position on).
    bool measured(LGridRow row) const { return LGridRowLessThanRow(row, LGridRowMake(m_row, m_section)); }
    // The sum so far of the rows measured of the section at the position, when only its sum is kept.
    double sum() const { return m_sum; }
    void addToSum(float height)
    {
        m_sum += height;
        m_summed.push_back(height);
    }
    // The heights summed so far, row by row (what `keepHeights` takes once the last is in).
    std::vector<float> takeSummed() { return std::exchange(m_summed, {}); }
    // The rows of the section at the position up to `end` were measured, of its `rows`: past its
    // last, the position goes on to the next section's first row.
    void measuredUpTo(int32_t end, int32_t rows);
    // Measuring reached the end of the grid's `sections` sections: nothing waits.
    void stopPast(int32_t sections);
    // Section `section` was measured whole: none of its rows waits.
    void sectionMeasuredWhole(int32_t section);

    // The step on the main run loop: scheduled once at a time, only while rows wait.
    bool scheduleStep();
    void stepRuns() { m_stepScheduled = false; }

    // What a step hands the layout pass it runs: by how much to move the offset.
    void handShift(double shift) { m_shift = shift; }
    std::optional<double> takeShift();
    void dropShift() { m_shift.reset(); }

    // The sums of the rows of sections that no object keeps rows for: `rows` rows summing to
    // `height`, kept for section `section` (the heights row by row kept with an equal sum stay).
    void keepSum(int32_t section, int32_t rows, double height);
    // The heights of section `section`'s rows, measured one by one for row geometry `generation`,
    // kept with their sum: a section object made later takes them as the heights the layout
    // holds, and a row reloaded alone is measured again from its own.
    void keepHeights(int32_t section, uint64_t generation, std::vector<float> heights);
    // The heights kept row by row for section `section` of `rows` rows and row geometry
    // `generation` (nullptr when only a sum, or nothing, is kept).
    std::vector<float>* keptHeights(int32_t section, int32_t rows, uint64_t generation);
    // The sum kept for section `section`, with whatever row count.
    std::optional<double> keptSum(int32_t section) const;
    // The sum kept for section `section` when it was kept for `rows` rows.
    std::optional<double> keptSumOf(int32_t section, int32_t rows) const;
    // The sum kept for section `section`, which stops being kept (its rows are kept by its
    // object now).
    std::optional<double> takeKeptSum(int32_t section);

private:
    bool m_active { false };
    bool m_stepScheduled { false };
    uint64_t m_generation { 0 };
    int32_t m_section { 0 };
    int32_t m_row { 0 };
    double m_sum { 0 };
    std::optional<double> m_shift;
    // Per section: the rows it had when they were last summed without a section object, and
    // their sum (-1 rows: never summed, or kept by its object since).
    struct KeptSum {
        int32_t rows { -1 };
        double height { 0 };
        uint64_t generation { 0 };
        std::vector<float> heights;
    };
    // The heights of the section at the position measured so far, row by row.
    std::vector<float> m_summed;
    std::vector<KeptSum> m_kept;
};
