/*
 * Drives the validator from parsed arguments to exit code: RunValidateCommand fills
 * ValidateOptions, picks the rows and hands them to ValidateEffects, which makes one EffectCheck
 * per row and gives each the same stream and totals. The editor host is prepared before the first
 * check, and the module's live objects are counted after the last one. Failure lines and the
 * closing tally share one stream, and the exit code follows the failure count.
 */
#include "tools/host/validate/Validate.h"

#include "tools/host/commands/CommandLine.h"
#include "tools/host/engine/HostKit.h"
#include "tools/host/validate/ValidateEffectCheck.h"
#include "tools/host/validate/ValidateEditor.h"

#include <algorithm>

namespace {

using namespace validate;

// RunValidateCommand looks --category up here, but its error text and kHelp spell the names out
// again, so a new category goes into all three.
const std::vector<std::string> kCategoryNames = {"matrix",     "blocks", "split", "lifecycle",
                                                 "parameters", "tails",  "editor"};

// Repeats level range, default level and category names that RunValidateCommand enforces; a change
// there has to be made here too.
const char kHelp[] =
    "usage: fxhost validate [EFFECT|all] [--level 1..10] [--seed N] [--category NAME] [--full-matrix]\n"
    "Attacks every effect (or one) the way strict plug-in validators do and prints\n"
    "one line per failed check: the effect, the category and the inputs that\n"
    "replay it (run the same command with the printed --seed and --category).\n"
    "Ends with \"N passed, M failed\"; the exit code is 1 when a check failed.\n"
    "categories:\n"
    "  matrix      rates 8000..768000 x blocks 1..16384 x channels 1, 2, 6, 8, 9, 16\n"
    "              (refused counts must leave the engine unprepared), default and\n"
    "              random parameters, 10 blocks per cell, in place against separate\n"
    "              buffers: finite, no subnormal, every sample written (NaN canary),\n"
    "              guards intact, the input untouched, both placements identical\n"
    "  blocks      200 random block sizes (75 % 2..4096, 20 % 1, 5 % 0)\n"
    "  split       2 s as one block against 20 random splittings, sample for sample\n"
    "  lifecycle   100 random transitions over prepare, release, start, stop, format\n"
    "              changes (policies 1, 2, 4), bypass, mute, meters, blocks, in any order\n"
    "  parameters  50 random sets, range ends, changes every 10/100/1000 samples, bad\n"
    "              values (NaN, +-inf, +-1e30, subnormal, -0, negatives, long delays),\n"
    "              apply/report round trips, clone and copyFrom, value texts in\n"
    "              buffers of 0, 1, 2, 8 and 64 bytes between canaries\n"
    "  tails       1 s of noise and 30 s of silence at 44100 and 192000 Hz with the\n"
    "              longest decay: no subnormal; Echo and Reverb decay to exact 0\n"
    "  editor      (win32) 3 editor lifetimes at seeded moments beside an audio thread\n"
    "              and a host thread (imports, exports, refreshes, bypass, mute),\n"
    "              real slider presses and typed values; then no deadlock, the\n"
    "              engine holds the last edit, windows, GDI objects and threads as\n"
    "              before, the module can unload. Builds without editors skip it\n"
    "every entry call also checks that the caller's MXCSR mode stays as it was.\n"
    "--level 5 (the default) runs the counts above; lower levels fewer and the\n"
    "short matrix {44100, 96000, 768000} x {1, 512, 8192}; level 10 ten times as\n"
    "many. The win32 build runs the short matrix unless --full-matrix is given.\n";

}   // namespace

const std::vector<std::string>& ValidateCategories() { return kCategoryNames; }

ValidateTotals ValidateEffects(const std::vector<PlugInRow>& rows, const ValidateOptions& options,
                               std::ostream& out) {
    ValidateTotals totals;
    for (const PlugInRow& row : rows) {
        // Counts as one failure and the loop goes on, so a broken row doesn't hide the others'
        // results. A null editorFactory passes this test; the win32 ValidateEditor reports it as a
        // failed outcome.
        if (row.engineFactory == nullptr || row.parameterFactory == nullptr) {
            ++totals.failed;
            out << "FAIL " << row.name << " [module]: no engine or parameter factory\n";
            continue;
        }
        EffectCheck(row, options, out, totals).Run();
    }
    return totals;
}

const char* ValidateCommandHelp() { return kHelp; }

// Options that take a value. RunValidateCommand doesn't read --module, as it gets its module as an
// argument.
const std::set<std::string>& ValidateCommandValues() {
    static const std::set<std::string> values = {"--level", "--seed", "--category", "--module"};
    return values;
}

// Options without a value. --full-matrix changes something on win32 only, since other builds turn
// the full matrix on regardless.
const std::set<std::string>& ValidateCommandFlags() {
    static const std::set<std::string> flags = {"--full-matrix", "--help", "-h"};
    return flags;
}

int RunValidateCommand(ModuleLoader& module, const CommandLine& line, std::ostream& out,
                       std::ostream&) {
    if (line.Positional().size() > 1)
        throw UsageError("validate takes at most one effect name (or all)");
    ValidateOptions options;
    options.level = line.Int("--level", 5, 1, 10);
    // The cast drops a fraction, so 7.9 runs as seed 7.
    options.seed = static_cast<uint64_t>(line.Real("--seed", 1.0, 0.0, 4294967295.0));
    options.category = line.Value("--category");
    // Empty stands for every category and skips the lookup. The match is exact: "Editor" is
    // refused.
    if (!options.category.empty() && std::find(kCategoryNames.begin(), kCategoryNames.end(),
                                               options.category) == kCategoryNames.end())
        throw UsageError(
            "--category takes matrix, blocks, split, lifecycle, parameters, tails or editor");
    options.canUnload = module.Exports().canUnload;
    // Has to come before ValidateEffects, because the host must be ready when the module's first
    // editor opens. A build without editors prints its reason and goes on; that counts as neither
    // passed nor failed.
    if (options.category.empty() || options.category == "editor") {
        if (const char* missing = EditorsMissing())
            out << "editor: " << missing << "; the category is skipped\n";
        else
            PrepareEditorHost(module);
    }
#if defined(_WIN32)
    options.fullMatrix = line.Flag("--full-matrix");
#else
    options.fullMatrix = true;
#endif
    std::vector<PlugInRow> rows;
    // No name and "all" both select every row; any other word goes to FindEffect.
    const std::string which = line.Positional().empty() ? "all" : line.Positional()[0];
    if (which == "all")
        rows = module.Rows();
    else
        rows.push_back(module.FindEffect(which));
    const ValidateTotals totals = ValidateEffects(rows, options, out);
    // Copied out because the object check below adds one result of its own to the tally.
    int64_t passed = totals.passed;
    int64_t failed = totals.failed;
    // Everything the validator made is gone again.
    if (module.Exports().canUnload != nullptr) {
        // Asked once for the whole run, whichever category was chosen. With 40 passed, 0 failed
        // and 2 objects alive, the tally becomes 40 passed, 1 failed and the exit code 1.
        const int32_t live = module.Exports().canUnload();
        if (live != 0) {
            ++failed;
            out << "FAIL module [objects]: " << live << " objects still alive after validation\n";
        } else {
            ++passed;
        }
    }
    out << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
