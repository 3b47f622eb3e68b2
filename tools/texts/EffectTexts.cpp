/*
 * Holds the explanatory texts as constant tables and looks them up by name. Each effect has an
 * array of parameter rows, and kEffects ties each array to the effect's name, summary and signal
 * flow. FindParameterHelp goes through FindEffectHelp first and then scans that effect's rows. All
 * of it is constant data with static lifetime, so returned pointers stay valid for the whole run
 * and must not be freed.
 */
#include "tools/texts/EffectTexts.h"

#include <iterator>

namespace {

// Rows are found by id, so their order does not affect a lookup. Long texts are adjacent literals
// that the compiler joins without adding anything, so each piece needs its own blank at the break.
// The figures follow from 10^(dB/20): -6 dB is about 0.501, hence "halves the amplitude".
const ParameterHelp kLeveler[] = {
    {"left", "gain of the left channel (and of a mono file): 0 dB leaves it as it is, -6 dB halves "
             "the amplitude; with Stereo Link on it sets both channels"},
    {"right", "gain of the right channel; while Stereo Link is on it follows Volume Left and this "
              "value waits until the link is switched off"},
    {"lnk", "on: the right channel takes Volume Left, so both move together; off: each channel "
            "has its own volume"},
    {"mix", "on: left and right, each at its own volume, are summed into one mono output channel "
            "(no normalisation: two full-scale channels at 0 dB give twice full scale)"},
};

// The id has a capital G, unlike Reverb's "gain", and lookups respect case. The ends of the range
// are factors of about 0.004 (-48 dB) and 3.98 (+12 dB).
const ParameterHelp kLevelerMulti[] = {
    {"Gain", "one volume for every channel, -48 to +12 dB: 0 dB passes the audio unchanged, -6 dB "
             "halves the amplitude"},
};

// The ring times hang together with the comb lengths, so change them together. At feedback 0.85 a
// fall of 60 dB takes ln(0.001) / ln(0.85), about 42.5 passes; 2.3 s over 42.5 passes is some 54
// ms a pass, within the 29 to 64 ms given for a size of 50 ms. At 0.5 it takes about 10 passes,
// hence 0.6 s.
const ParameterHelp kReverb[] = {
    {"width", "the room's size: how long the four comb delays are (at 50 ms they are 29 to 64 ms "
              "long at 44.1 kHz, at 250 ms up to 0.18 s); larger sounds bigger and sparser, near 0 "
              "a small metallic box"},
    {"spread", "how far apart the four comb delays lie: 0 gives them one length (a hollow, "
               "pitched ring, the same on both sides), higher values a denser, wider, less "
               "coloured reverb"},
    {"feed", "how long the reverb rings (the combs' feedback): 0.85 falls by 60 dB in about 2.3 s "
             "at 44.1 kHz (a tail of about 2.5 s), 0.5 in 0.6 s, 0.95 in 7 s; 1 never fades"},
    {"fwidth", "when the early reflections start: the first of the five reflection delays (at "
               "25 ms they come 13 to 90 ms after the sound at 44.1 kHz); later sounds like "
               "farther walls"},
    {"fspread", "how far apart the five early reflections lie: 0 puts them at one delay (a single "
                "slap), higher values spread them into a cluster"},
    {"gain", "the direct sound against the early reflections in what feeds the reverb: 0 dB sends "
             "the direct sound alone (reflections silent), -40 dB almost only the reflections"},
    {"gaind", "how quickly the five early reflections die away: each is this fraction of the one "
              "before; 1 keeps them equal, 0 leaves the first alone"},
    {"ear", "level of the early part (reflections and the direct share set by ER Gain) added to "
            "the output; -40 dB all but hides it"},
    {"out", "level of the late reverberation (the four combs) added to the output, -40 to 0 dB; "
            "the dry signal stays as it is"},
};

// The pan law behind these texts is linear: at the centre p is 0.5, so each side is multiplied by
// 0.5, which is -6 dB. With full width p runs from 0 to 1 and one side falls silent at each end.
// The rate is in round trips per second, so 0.1 Hz takes 10 s.
const ParameterHelp kAutoPanner[] = {
    {"freq", "how fast the sound moves between the sides: 0.1 Hz is one round trip every 10 s, "
             "a few Hz a throbbing tremolo, 50 Hz a buzz"},
    {"width", "how far the sound swings: 100 % from full left to full right, 0 % stays in the "
              "centre (each side at -6 dB, no movement)"},
    {"type", "the shape of the movement: sine glides and lingers at the sides, pulse jumps from "
             "side to side and holds, triangle moves at a steady speed"},
    {"outl", "level of the left output, -96 to +6 dB"},
    {"outr", "level of the right output, -96 to +6 dB"},
};

// The delay limits are in samples, so their length in time depends on the rate: 12 to 4054 samples
// are about 0.27 to 92 ms at 44.1 kHz, and the upper one stays below the 4096-sample line. The
// default of 3 ms is about 132 samples there; with no sweep the copies sit at half of it, about
// 1.5 ms.
const ParameterHelp kChorus[] = {
    {"Dly", "length of the short delay the copies are read from (3 ms by default): short gives a "
            "shimmer, longer a doubled voice with a deeper pitch wobble; held between 12 and 4054 "
            "samples"},
    {"frq", "speed of the three sweeping oscillators: 0.2 Hz a slow swirl, several Hz a vibrato "
            "warble"},
    {"wdth", "depth of the sweep: 100 % swings the copies over the whole delay, 0 % holds them "
             "still (a fixed delay of half the Delay, no movement)"},
    {"Fdb", "how much of the delayed sound goes back into the lines (at most 99 %): more gives a "
            "resonant, flanger-like metallic ring"},
    {"Fbal", "shares the feedback out: low values feed back the swept copies (a swirling "
             "resonance), high values each line's fixed delay (a steadier comb-filter ring); "
             "held within 0.1 to 99 %"},
    {"gl1", "where the right-hand oscillator starts in its cycle against the first, as a share of "
            "a cycle: how the two sides move against each other (stereo only)"},
    {"gl2", "where the third oscillator, whose copy both sides hear, starts in its cycle (stereo "
            "only)"},
    {"spr", "how separate the two sides stay: 100 % keeps each side's copies apart (widest), 0 % "
            "gives both sides the same mix"},
    {"mix", "dry against wet: 0 % the dry sound only, 100 % (the default) the copies only"},
    {"out", "level of the copies, -48 to 0 dB; it also scales the swept feedback"},
};

// The decay figures follow from the feedback: 50 % halves each repeat, which is 6 dB, so ten
// repeats make 60 dB and last 5 s at 500 ms. At 100 % the level never falls, which is why the
// signal flow text also gives the tail a limit of one minute besides the 70 dB fall.
const ParameterHelp kEcho[] = {
    {"dly1", "time until the left (or mono) channel repeats, 0.5 to 1000 ms; with Link 1-2 on "
             "both channels use it"},
    {"fdb1", "how much of each left repeat comes back once more: 0 % one repeat, 50 % each repeat "
             "6 dB softer (60 dB down after ten, 5 s at 500 ms), 100 % repeats for ever"},
    {"link", "on: both channels repeat after Delay 1 and do not feed each other; off: each "
             "channel has its own delay and the repeats cross over (Del. Balance)"},
    {"dly2", "time until the right channel repeats, 0.5 to 1000 ms (not used while linked or for a "
             "mono file)"},
    {"fdb2", "how much of each right repeat comes back once more; 0 % (the default) gives one "
             "repeat"},
    {"bal", "how the repeats cross between the sides (stereo, unlinked): the share of the right "
            "repeats fed into the left line; the rest of the left repeats goes into the right "
            "line; 50 % bounces them evenly"},
    {"voll", "level of the left repeats added to the sound, -96 to 0 dB (the dry sound stays as "
             "it is)"},
    {"volr", "level of the right repeats added to the sound, -96 to 0 dB"},
};

// Even a parameter without effect on the sound has a row; without one, a lookup of "den" would
// return null as for an unknown id. The width figures follow from scaling the side by 2 x Width:
// with L = 1 and R = 0, mid and side are both 1; 50 % gives 1 and 0 again, 0 % gives 0.5 on both
// sides, and 100 % gives 1.5 and -0.5.
const ParameterHelp kStereoExpander[] = {
    {"den", "kept and stored with the settings, but it does not change the sound (the editor "
            "shows no control for it)"},
    {"width", "stereo width: for a stereo file 50 % leaves the image as it is, 0 % folds it to "
              "mono, 100 % doubles the side signal; for a mono file, how much of the coloured "
              "copy spreads it (0 % the same mono sound on both sides, 3 dB down)"},
};

// Each row takes the pointer and the count from the same array. When copying a row, change both: a
// count from a longer array would make FindParameterHelp read past the end, and one from a shorter
// array would hide the last parameters. The arrays stand above this table because it needs their
// addresses and sizes. A new effect needs a row here as well as its own array, or neither lookup
// can reach it.
const EffectHelp kEffects[] = {
    {"Leveler",
     "a plain volume for mono and stereo, with one gain per channel, a stereo link "
     "and a fold-down to mono",
     "Each channel is multiplied by its gain (10^(dB/20)). Nothing is measured or smoothed: a "
     "change takes effect at the next block. With Mix to mono the output is one channel, left x "
     "left gain + right x right gain. A mono file stays mono, at Volume Left. No tail.",
     kLeveler, static_cast<int>(std::size(kLeveler))},
    {"Leveler Multi", "one volume for every channel of a file with any number of channels",
     "Every channel is multiplied by the same gain, 10^(dB/20). The channel count passes through "
     "unchanged; nothing is measured or smoothed. No tail.",
     kLevelerMulti, static_cast<int>(std::size(kLevelerMulti))},
    {"Reverb",
     "a compact reverb of five early reflections and four feedback combs, added to "
     "the dry sound",
     "The first input channel goes into a line read by five reflection taps (ER Start, ER Width, "
     "ER Decay). Their sum, with a share of the direct sound (ER Gain), is heard at ER Outp and "
     "feeds four parallel feedback combs (Size, Width, Time); combs 0 and 1 go to the left output, "
     "2 and 3 to the right, at Out Level, on top of the dry signal, which passes unchanged (the "
     "right input is heard only dry). A mono file stays mono. The delays are counts of samples, so "
     "at 48 kHz the same settings give a slightly smaller room. With --tail the reverb rings out "
     "after the file.",
     kReverb, static_cast<int>(std::size(kReverb))},
    {"AutoPanner",
     "moves the sound back and forth between left and right; mono in becomes "
     "stereo out",
     "An oscillator reads one cycle of a sine, a pulse or a triangle at LFO Freq; its value, scaled "
     "by Width, sets a pan position p around the centre. The left output is the left input x p, the "
     "right output the right input x (1 - p) (a linear pan law: the centre is -6 dB on each side), "
     "each then at Out Left or Out Right. A mono input feeds both sides. The oscillator runs on "
     "from block to block. No tail.",
     kAutoPanner, static_cast<int>(std::size(kAutoPanner))},
    {"Chorus",
     "thickens the sound with copies of itself from a short delay that three slow "
     "oscillators sweep",
     "Each channel is written into a line of 4096 samples. In stereo oscillator A sweeps a tap in "
     "the left line, B one in the right line and C one in the left line that both sides hear; "
     "Stereo Spread sets how much of each side's copies leaks into the other, Output Lev scales the "
     "copies and Mix cross-fades dry and wet. Feedback writes part of the sound back into the "
     "lines, shared by Fb Balance between the swept copies and each line's fixed delay. A mono "
     "file uses the left line and oscillator A alone. No tail.",
     kChorus, static_cast<int>(std::size(kChorus))},
    {"Echo", "a feedback echo with two lines of up to one second, added on top of the dry sound",
     "Each channel is written into its own one-second line and read back after its delay; the "
     "repeat goes back into the line at its feedback and, in stereo without the link, a share of "
     "the other channel's repeat crosses over (Del. Balance). The repeats, at Vol Left and Vol "
     "Right, are added to the dry signal. A mono file uses line 1 alone. With --tail the remaining "
     "repeats play out until they have fallen by 70 dB, at most one minute.",
     kEcho, static_cast<int>(std::size(kEcho))},
    {"StereoExpander",
     "widens or narrows a stereo image, or makes pseudo-stereo from mono; "
     "always two outputs",
     "Stereo: the mid (L + R) and side (L - R) signals are formed, the side is scaled by 2 x Width, "
     "and both are turned back into left and right. Mono: the input is delayed by 7 ms and "
     "band-passed between 1000 and 3000 Hz; this coloured copy x Width is added to the left output "
     "and subtracted from the right, both scaled by 1/sqrt(2). No tail.",
     kStereoExpander, static_cast<int>(std::size(kStereoExpander))},
};

}   // namespace

// Compares whole names by content and case, so "Leveler" does not match "Leveler Multi" and
// "leveler" finds nothing. The first match wins, so a second row with the same name would never be
// returned. The view need not be zero-terminated.
const EffectHelp* FindEffectHelp(std::string_view effectName) {
    for (const EffectHelp& effect : kEffects)
        if (effectName == effect.effect)
            return &effect;
    return nullptr;
}

// The effect is needed because ids repeat with different meanings: "width" is the room's size in
// Reverb, the swing in AutoPanner and the stereo width in StereoExpander. An unknown effect and an
// unknown id both give null, so a caller that must tell them apart has to ask FindEffectHelp
// itself.
const char* FindParameterHelp(std::string_view effectName, std::string_view id) {
    const EffectHelp* effect = FindEffectHelp(effectName);
    if (effect == nullptr)
        return nullptr;
    // The table holds only a bare pointer to the rows, so the stored count is the sole bound;
    // there is no end marker.
    for (int i = 0; i < effect->parameterCount; ++i)
        if (id == effect->parameters[i].id)
            return effect->parameters[i].text;
    return nullptr;
}
