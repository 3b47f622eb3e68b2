// The band-pass recursion as written down, in its order of evaluation, with
// double histories within a section and float between the sections.
#pragma once

#include "effects/stereoexpander/IirButterworthSynthese.h"

#include <vector>

namespace band_pass_reference {

inline std::vector<float> Filter(const BandPassDesign& d, std::vector<float> x) {
    for (const BandPassSection& s : d.sections) {
        const double* b = s.numerators;
        const double* a = s.denominators;
        double xh[5] = {}, yh[5] = {};   // index 1..4: n-1 .. n-4
        for (float& v : x) {
            const double in = v;
            const double y =
                (((((b[0] * in + b[4] * xh[4]) + b[2] * xh[2]) - a[3] * yh[4]) - a[2] * yh[3]) -
                 a[1] * yh[2]) -
                a[0] * yh[1];
            for (int i = 4; i > 1; --i) {
                xh[i] = xh[i - 1];
                yh[i] = yh[i - 1];
            }
            xh[1] = in;
            yh[1] = y;
            v = static_cast<float>(y);
        }
    }
    return x;
}

}   // namespace band_pass_reference
