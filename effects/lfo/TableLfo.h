// TableLfo: reads one cycle of a waveform from a table of kTableSize entries
// at a phase that runs freely: only Prepare and Reset put it back to 0. The
// owner keeps and fills the table; the phase advances before each read.
//
// A small value, like SineLfo: a block copies it into a local, steps it per
// sample and stores it back, so that the phase stays in a register while the
// block's output writes go to memory.
#pragma once

#include <algorithm>
#include <cstdint>

class TableLfo {
public:
    static constexpr int32_t kTableSize = 4096;

    // `table` holds kTableSize entries (null: not prepared); phase 0, and
    // the step follows the frequency at the new rate.
    void Prepare(const float* cycle, int32_t rate) {
        table = cycle;
        sampleRate = rate;
        phase = 0.0f;
        SetFrequency(frequencyHz);
    }
    void Release() { table = nullptr; }   // the phase stays
    void Reset() { phase = 0.0f; }
    bool Prepared() const { return table != nullptr; }
    const float* Table() const { return table; }

    // kTableSize x hz / rate entries per sample, at most one table length
    // either way, so that one wrap per sample keeps the phase inside the
    // table for any frequency, negative ones included. Without a rate the
    // phase stands still.
    void SetFrequency(float hz) {
        frequencyHz = hz;
        const float step = sampleRate >= 1 ? (kLength / static_cast<float>(sampleRate)) * hz : 0.0f;
        phaseStep = std::clamp(step, -(kLength - 1.0f), kLength - 1.0f);
    }
    float Phase() const { return phase; }
    float PhaseStep() const { return phaseStep; }

    // The next table value, read where the phase lands. Needs the table.
    float Step() {
        phase += phaseStep;
        if (phase >= tableLength)
            phase -= tableLength;
        else if (phase < 0.0f)
            phase += tableLength;
        // The mask catches the one case rounding leaves: a tiny negative phase
        // plus the length rounds to the length itself, which is entry 0.
        return table[static_cast<int32_t>(phase) & kMask];
    }

private:
    static constexpr int32_t kMask = kTableSize - 1;
    static constexpr float kLength = static_cast<float>(kTableSize);

    const float* table = nullptr;
    int32_t sampleRate = 0;
    float frequencyHz = 0.0f;
    float phase = 0.0f;
    float phaseStep = 0.0f;
    // kLength as a value the loop holds in a register: compared with the
    // constant, GCC takes it from memory on the phase's own chain, which made
    // the AutoPanner's loop 40% slower.
    float tableLength = kLength;
};
